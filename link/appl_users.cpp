// Appl's user and session operations: the three logins, logout, the session and the
// responsible person.
#include "link/appl.h"

#include "link/link_results.h"
#include "link/link_rules.h"
#include "link/wait_limits.h"

namespace qx::link {

namespace {

// Rights travel to the host as 16-bit 1 or 0 values.
std::int16_t Flag(bool b) { return b ? 1 : 0; }

}  // namespace

// In text-output mode it writes the arguments in the COM method's own order and touches no host.
// The group login puts UserGroup third. The flag login appends eight True/False words, and the bit
// login appends the mask, each followed by the workstation.
std::int32_t Appl::Login(LoginKind kind, LoginData& d) {
  const char* name = kind == LoginKind::Flags  ? "UserLogin"
                     : kind == LoginKind::Bits ? "UserLoginEx"
                                               : "UserGroupLogin";
  if (ToFile()) {
    std::vector<std::string> args;
    if (kind == LoginKind::Group) {
      args = {d.LoginName,      d.Password,      d.UserGroup,
              d.AdminLoginName, d.AdminPassword, d.UserPrefix,
              d.UserFirstname,  d.UserLastname,  std::to_string(d.ChangeRightsMethod),
              d.WorkstationName};
    } else {
      args = {d.LoginName,  d.Password,      d.AdminLoginName, d.AdminPassword,
              d.UserPrefix, d.UserFirstname, d.UserLastname,   std::to_string(d.ChangeRightsMethod)};
      if (kind == LoginKind::Flags) {
        for (bool b : {d.Approve, d.Edit, d.Delete, d.Print, d.Export, d.Import, d.Capture, d.Admin}) {
          args.push_back(b ? "True" : "False");
        }
      } else {
        args.push_back(std::to_string(d.Rights));
      }
      args.push_back(d.WorkstationName);
    }
    TextOut(TextOutLine(name, args));
    return kSuccess;
  }
  // A reconnect is tried only when no host window is known, and the liveness check follows either
  // way.
  if (!state_.HostWindow) Reconnect();
  if (!HostAlive()) return kNoHost;
  if (std::int32_t c = WindowChecks(); c != kSuccess) return c;
  // A login name that is blank after trimming gives `kMissingArgument`; a rights-change method
  // outside 0 to 2 gives `kBadChangeRightsMethod`.
  if (Trim(d.LoginName).empty()) return kMissingArgument;
  if (d.ChangeRightsMethod < 0 || d.ChangeRightsMethod > 2) return kBadChangeRightsMethod;

  Record& r = replies_.Login();
  r.SetText(login::kName, d.LoginName);
  r.SetText(login::kPassword, d.Password);
  r.SetText(login::kAdminName, d.AdminLoginName);
  r.SetText(login::kAdminPassword, d.AdminPassword);
  r.SetText(login::kPrefix, d.UserPrefix);
  r.SetText(login::kFirst, d.UserFirstname);
  r.SetText(login::kLast, d.UserLastname);
  r.SetText(login::kWorkstation, d.WorkstationName);
  // The rights-change method travels in the result field, which the host's answer then overwrites
  // and which is returned at the end.
  r.SetI32(login::kResult, d.ChangeRightsMethod);
  if (kind == LoginKind::Group) {
    r.SetText(login::kGroup, d.UserGroup);
  } else {
    Rights rights;
    if (kind == LoginKind::Flags) {
      rights.Approve = d.Approve;
      rights.Edit = d.Edit;
      rights.Delete = d.Delete;
      rights.Print = d.Print;
      rights.Export = d.Export;
      rights.Import = d.Import;
      rights.Capture = d.Capture;
      rights.Admin = d.Admin;
    } else {
      // The bit form also sends the ninth right and the raw mask, which the flag form has no way
      // to express.
      rights = RightsFromBits(d.Rights);
      r.SetI16(login::kNinth, Flag(rights.Ninth));
      r.SetI32(login::kRights, d.Rights);
    }
    r.SetI16(login::kAdmin, Flag(rights.Admin));
    r.SetI16(login::kApprove, Flag(rights.Approve));
    r.SetI16(login::kDelete, Flag(rights.Delete));
    r.SetI16(login::kEdit, Flag(rights.Edit));
    r.SetI16(login::kPrint, Flag(rights.Print));
    r.SetI16(login::kExport, Flag(rights.Export));
    r.SetI16(login::kImport, Flag(rights.Import));
    r.SetI16(login::kCapture, Flag(rights.Capture));
  }
  const std::uint32_t code = kind == LoginKind::Group ? kGroupLogin : kLogin;
  Record copy = r;
  // The reply must reach the result field. A timeout gives `kAnswerTimedOut` and a short reply
  // gives `kNothingFound`.
  if (std::int32_t c = Exchange(code, copy, kLoginMs, {ThroughI32(login::kResult), kAnswerTimedOut, kNothingFound});
      c != kSuccess) {
    return c;
  }
  // The user's prefix and names come from the reply, and the result is the host's own value.
  const Record& a = replies_.Login();
  d.UserPrefix = a.Text(login::kPrefix);
  d.UserFirstname = a.Text(login::kFirst);
  d.UserLastname = a.Text(login::kLast);
  return a.I32(login::kResult);
}

std::int32_t Appl::UserLogout() {
  if (ToFile()) {
    // The line has no arguments after the separator.
    TextOut("UserLogout ; ");
    return kSuccess;
  }
  if (!state_.HostWindow) Reconnect();
  if (!HostAlive()) return kNoHost;
  if (std::int32_t c = WindowChecks(); c != kSuccess) return c;
  // The result field starts at 0; what it holds after the exchange is returned.
  replies_.Login().SetI32(login::kResult, 0);
  // There is no request body, so the record pointer is null and the length is 0.
  if (std::int32_t c =
          Exchange(kLogout, nullptr, 0, kLoginMs, {ThroughI32(login::kResult), kLogoutTimedOut, kNothingFound});
      c != kSuccess) {
    return c;
  }
  return replies_.Login().I32(login::kResult);
}

std::int32_t Appl::GetSessionInfo(SessionData& s) {
  if (!state_.HostWindow) Reconnect();
  if (!HostAlive()) return kNoHost;
  // A host without sessions counts as logged in with `kSuccess`, and the other fields keep their
  // defaults.
  if (!HostHasSessions()) {
    s.IsLoggedIn = true;
    return kSuccess;
  }
  if (std::int32_t c = WindowChecks(); c != kSuccess) return c;
  Record& r = replies_.Extended();
  r.SetI32(ext::kCommand, ext::kSession);
  r.SetText(ext::TextField(6), s.Extra);
  Record copy = r;
  // The reply must carry the logged-in flag as well as the result.
  if (std::int32_t c =
          Exchange(kExtended, copy, kExtendedMs, {ThroughI32(ext::kParam3), kAnswerTimedOut, kNothingFound});
      c != kSuccess) {
    return c;
  }
  const Record& a = replies_.Extended();
  s.UserID = a.I32(ext::kParam2);
  s.IsLoggedIn = a.I32(ext::kParam3) != 0;
  s.LoginMethod = static_cast<std::int16_t>(a.I32(ext::kParam4));
  const double rights = a.F64(ext::kFloat);
  // The rights arrive as a double. A value outside the 16-bit range, such as 40000, reads as 0,
  // while 5.0 reads as 5.
  s.Rights = rights >= -32768 && rights <= 32767 ? static_cast<std::int16_t>(rights) : 0;
  s.UserPrefix = a.Text(ext::TextField(2));
  s.UserFirstname = a.Text(ext::TextField(3));
  s.UserLastname = a.Text(ext::TextField(4));
  s.UserLogin = a.Text(ext::TextField(5));
  s.UserGroup = a.Text(ext::TextField(6));
  s.WorkstationName = a.Text(ext::TextField(7));
  s.Extra = a.Text(ext::TextField(8));
  // The host's own result for the session query, taken from `param1`.
  return a.I32(ext::kParam1);
}

std::int32_t Appl::GetRespPerson(RespPerson& p) {
  // The request carries only the command, and the reply must reach `param1`, which holds the
  // host's result.
  if (std::int32_t c = HostChecks(true, nullptr); c != kSuccess) return c;
  Record& r = replies_.Extended();
  r.SetI32(ext::kCommand, ext::kRespPerson);
  Record copy = r;
  if (std::int32_t c =
          Exchange(kExtended, copy, kExtendedMs, {ThroughI32(ext::kParam1), kAnswerTimedOut, kNothingFound});
      c != kSuccess) {
    return c;
  }
  const Record& a = replies_.Extended();
  p.ID = a.I32(ext::kParam2);
  p.Type = a.I32(ext::kParam3);
  p.Shortname = a.Text(ext::TextField(1));
  p.Firstname = a.Text(ext::TextField(2));
  p.Lastname = a.Text(ext::TextField(3));
  p.Prefix = a.Text(ext::TextField(4));
  p.ContactInfo = a.Text(ext::TextField(5));
  p.EMail = a.Text(ext::TextField(6));
  p.GUID = a.Text(ext::TextField(7));
  p.Loginname = a.Text(ext::TextField(8));
  return a.I32(ext::kParam1);
}

}  // namespace qx::link
