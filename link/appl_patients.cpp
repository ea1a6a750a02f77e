// Appl's patient operations.
#include "link/appl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "link/link_packing.h"
#include "link/link_results.h"
#include "link/link_rules.h"
#include "link/wait_limits.h"

namespace qx::link {

// In stub mode no host is involved, and a fixed placeholder patient is returned. Otherwise a dead
// host triggers one reconnect, and the call fails with `kNoHost` only if no host window is known
// afterwards.
std::int32_t Appl::GetCurrentPatient(PatientData& out) {
  if (state_.StubMode) {
    out.PatID = "-";
    out.FName = " ";
    out.LName = " ";
    return kSuccess;
  }
  if (!HostAlive()) {
    Reconnect();
    if (!state_.HostWindow) return kNoHost;
  }
  // An empty request sized for a patient record; the host fills in the reply.
  Record request(patient::kSize);
  // The reply must reach the end of the ID field. A timeout gives `kTimedOut` and a short reply
  // gives `kWrongReply`.
  if (std::int32_t c =
          Exchange(kCurrentPatient, request, kCurrentPatientMs, {Through(patient::kId), kTimedOut, kWrongReply});
      c != kSuccess) {
    return c;
  }
  const Record& r = replies_.Patient();
  // `out` is left untouched here, which `ShowPatientEx` and the COM layer both depend on.
  if (r.Text(patient::kId).empty()) return kNothingFound;
  out = ReadPatient(r, false);
  return kSuccess;
}

std::int32_t Appl::FindPatient(const std::string& patId, std::string& fName, std::string& lName) {
  // In text-output mode the request becomes a file line, both names are cleared, and the result is
  // always `kNothingFound`.
  if (ToFile()) {
    TextOut(TextOutLine("FindPatient", {patId, fName, lName}));
    fName.clear();
    lName.clear();
    return kNothingFound;
  }
  if (std::int32_t c = HostChecks(true, &patId); c != kSuccess) return c;
  Record request(search::kSize);
  request.SetText(search::kId, patId);
  if (std::int32_t c =
          Exchange(kFindPatient, request, kFindPatientMs, {ThroughI32(search::kFound), kTimedOut, kWrongReply});
      c != kSuccess) {
    return c;
  }
  // The host's found flag decides the result; the names are read only when it is set.
  if (!replies_.Found()) return kNothingFound;
  fName = replies_.Search().Text(search::kFirst);
  lName = replies_.Search().Text(search::kLast);
  return kSuccess;
}

std::int32_t Appl::ShowPatientEx(const std::string& patId, std::int32_t options) {
  if (ToFile()) {
    TextOut(TextOutLine("ShowPatientEx", {patId, std::to_string(options)}));
    return kSuccess;
  }
  // Whether to raise the host window is decided from the options and from whether a patient was
  // named, before any host check.
  const bool front = BringToFront(options, !patId.empty());
  if (std::int32_t c = HostChecks(true, nullptr); c != kSuccess) return c;
  Record request(search::kSize);
  request.SetText(search::kId, patId);
  request.SetText(search::kFirst, std::to_string(options));
  // Sent without waiting for a reply. Success is judged afterwards by polling the host's current
  // patient.
  Send(kShowPatient, request, kSendOnlyMs);
  if (front) {
    ForceFore(state_.HostWindow);
    if (IsConnectedVersion30()) ShowWindowAsync(state_.HostWindow, SW_SHOWMAXIMIZED);
  }
  Clock& clock = *services_.Time;
  PatientData current;
  // A first read before the loop, so the loop is skipped if the host already shows the patient.
  GetCurrentPatient(current);
  const std::uint64_t deadline = clock.NowMs() + kShowPatientMs;
  // Each round pumps messages, checks the host, and re-reads the current patient. It then pauses
  // `kShowPatientPauseMs` in small steps, never past the overall deadline.
  while (current.PatID != patId && clock.NowMs() < deadline) {
    PumpMessages();
    if (!HostAlive()) return kNoHost;
    // Cleared before each read, because a `kNothingFound` read leaves its argument as it was and
    // would otherwise keep the previous ID.
    current = PatientData{};
    if (GetCurrentPatient(current) == kNoHost) return kNoHost;
    if (current.PatID == patId) break;
    const std::uint64_t pauseEnd = clock.NowMs() + kShowPatientPauseMs;
    while (clock.NowMs() < pauseEnd && clock.NowMs() < deadline) {
      PumpMessages();
      clock.Pause();
    }
  }
  // An empty `patId` matches a host with no current patient, since that read leaves `PatID` empty:
  // the call then succeeds.
  if (current.PatID != patId) return kNothingFound;
  if (front) ForceFore(state_.HostWindow);
  return kSuccess;
}

std::int32_t Appl::ShowObject(std::int32_t objectType, std::int32_t dbId, const std::string& uid,
                              std::int32_t options) {
  const bool front = BringToFront(options, dbId != 0 || !uid.empty());
  if (std::int32_t c = HostChecks(true, nullptr); c != kSuccess) return c;
  // Type 0 with database ID 0 means a patient named by `uid`, shown through `ShowPatientEx`.
  if (objectType == 0 && dbId == 0) {
    const std::int32_t r = ShowPatientEx(uid, options);
    if (r == kNothingFound && front) ForceFore(state_.HostWindow);
    return r;
  }
  Record& request = replies_.Extended();
  request.SetI32(ext::kCommand, ext::kShowObject);
  request.SetI32(ext::kParam1, objectType);
  request.SetI32(ext::kParam2, dbId);
  request.SetI32(ext::kParam3, options);
  request.SetText(ext::TextField(1), uid);
  // The request is built in the shared extended record and a copy is sent; the host's answer is
  // read back from that record.
  Record copy = request;
  switch (Request(kExtended, copy, kShowObjectMs)) {
    case WaitEnd::HostGone: return kNoHost;
    case WaitEnd::Timeout: return kTimedOut;
    case WaitEnd::Done: break;
  }
  // A reply counts only if it has the extended code and reaches `param1`; otherwise the result is
  // `kWrongReply`.
  const bool answered = replies_.ReplyCode() == kExtended && replies_.ReplyLength() >= ThroughI32(ext::kParam1);
  const std::int32_t result = answered ? replies_.Extended().I32(ext::kParam1) : kWrongReply;
  if (front && HostAlive()) {
    ForceFore(state_.HostWindow);
    if (IsConnectedVersion30()) ShowWindowAsync(state_.HostWindow, SW_SHOWMAXIMIZED);
    if (result == kNothingFound) ForceFore(state_.HostWindow);
  }
  return result;
}

std::int32_t Appl::SendPatient(const PatientData& p, bool change, bool extended) {
  if (ToFile()) {
    // The text line always uses the Ex names, with OtherIDs left empty for the non-extended calls.
    TextOut(TextOutLine(change ? "ChangePatientEx" : "AddPatientEx",
                        {p.PatID, p.FName, p.LName, p.Sex, p.Adress, p.TelOne, p.TelTwo, p.Mobile, p.Email, p.Birthdate,
                         p.Comments, extended ? p.OtherIDs : std::string()}));
    return kSuccess;
  }
  if (std::int32_t c = HostChecks(true, &p.PatID); c != kSuccess) return c;
  Record r(extended ? patient::kExSize : patient::kSize);
  PackPatient(r, p, extended);
  const std::uint32_t code =
      extended ? (change ? kChangePatientEx : kAddPatientEx) : (change ? kChangePatient : kAddPatient);
  // A failed send means `kTimedOut` while the host still lives, and `kNoHost` once it is gone.
  if (!Send(code, r, kSendOnlyMs)) return HostAlive() ? kTimedOut : kNoHost;
  return kSuccess;
}

// Stub mode returns the workstation's TEMP variable. Otherwise it needs the database, a non-empty
// root folder, a current patient ID and that patient's number. Any one missing gives an empty
// string.
std::string Appl::GetCurrentPatientFolder() {
  if (state_.StubMode) return services_.Machine->Environment("TEMP");
  if (!services_.Database) return {};
  auto root = services_.Database->RootFolder(state_.Company, state_.AppName);
  if (!root || root->empty()) return {};
  PatientData current;
  GetCurrentPatient(current);
  if (current.PatID.empty()) return {};
  auto number = services_.Database->PatientNumber(state_.Company, state_.AppName, current.PatID);
  return number ? PatientFolder(*root, *number) : std::string();
}

std::int32_t Appl::MWLQuery(const std::string& patId, const std::string& patName, const std::string& accNo,
                            const std::string& procId, double startDate, const std::string& stationAE,
                            const std::string& modality) {
  if (std::int32_t c = HostChecks(true, nullptr); c != kSuccess) return c;
  Record& r = replies_.Extended();
  r.SetI32(ext::kCommand, ext::kWorklist);
  r.SetText(ext::TextField(1), accNo);
  r.SetText(ext::TextField(2), modality);
  r.SetText(ext::TextField(3), patId);
  r.SetText(ext::TextField(4), patName);
  r.SetText(ext::TextField(5), procId);
  r.SetText(ext::TextField(6), stationAE);
  r.SetF64(ext::kDate, startDate);
  Record copy = r;
  // A timeout gives `kAnswerTimedOut`, and a reply too short to reach text field 1 gives
  // `kNothingFound`.
  if (std::int32_t c =
          Exchange(kExtended, copy, kExtendedMs, {Through(ext::TextField(1)), kAnswerTimedOut, kNothingFound});
      c != kSuccess) {
    return c;
  }
  // The host's text, read as a number within the result's range (an overlong one is cut to it).
  const long n = std::strtol(replies_.Extended().Text(ext::TextField(1)).c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

}  // namespace qx::link
