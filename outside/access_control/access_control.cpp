/*
 * Collects grant entries for one file or folder and applies them in Run. SetObject must succeed
 * first and checks that the path exists. AddAce checks the rights text, accepts only SID strings
 * and keeps its own copy of each SID. SetRecursion chooses whether entries are inherited below a
 * folder. Run merges the entries into the object's current access list and writes the result back.
 * Each failure returns a result code, and failures from the system also keep its error in
 * lastOsError_.
 */
#include "outside/access_control/access_control.h"

#include <aclapi.h>
#include <sddl.h>

#include "common/win/handles.h"

namespace qx::outside {

namespace {

// The only action SetAction accepts; any other returns kAclUnknownAction.
const std::int32_t kGrantAction = 1;

std::wstring Lower(std::wstring s) {
  // Lowers each character so that "FULL" and "Read" match in AccessMaskFromText.
  for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

}  // namespace

const char* AclResultText(std::int32_t code) {
  switch (code) {
    case kAclOk: return "Success.";
    case kAclObjectNotFound: return "The file or folder does not exist.";
    case kAclUnknownAction: return "Unknown action.";
    case kAclUnknownRights: return "Unknown rights.";
    case kAclBadTrustee: return "The trustee is not a valid security identifier.";
    case kAclNoObject: return "No file or folder has been set.";
    case kAclApplyFailed: return "The access rights could not be applied.";
    case kAclNoEntries: return "No access entries have been added.";
    default: return "Unknown result code.";
  }
}

DWORD AccessMaskFromText(const std::wstring& rights) {
  const std::wstring r = Lower(rights);
  if (r == L"full") return FILE_ALL_ACCESS;
  if (r == L"change" || r == L"modify") return FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  if (r == L"read") return FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  return 0;
}

std::int32_t AccessControlList::SetObject(const std::wstring& path, std::int32_t) {
  // Cleared first, so a failed SetObject leaves no object and Run then returns kAclNoObject.
  path_.clear();
  // A plain existence test that both files and folders pass; the object type argument is not used.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    lastOsError_ = GetLastError();
    return kAclObjectNotFound;
  }
  path_ = path;
  return kAclOk;
}

std::int32_t AccessControlList::SetAction(std::int32_t action) {
  return action == kGrantAction ? kAclOk : kAclUnknownAction;
}

std::int32_t AccessControlList::AddAce(const std::wstring& trustee, bool trusteeIsSid, const std::wstring& rights) {
  const DWORD mask = AccessMaskFromText(rights);
  // Rights are checked before the trustee, so when both are wrong the result is kAclUnknownRights.
  if (mask == 0) return kAclUnknownRights;
  // Account names are not resolved; only SID strings are accepted.
  if (!trusteeIsSid) return kAclBadTrustee;
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(trustee.c_str(), &sid)) {
    lastOsError_ = GetLastError();
    return kAclBadTrustee;
  }
  win::LocalMemory owner(sid);
  const DWORD length = GetLengthSid(sid);
  // The SID is copied into bytes owned by the entry, so it outlives the buffer the conversion
  // returned.
  Entry e{std::vector<BYTE>(length), mask};
  if (!CopySid(length, e.Sid.data(), sid)) {
    lastOsError_ = GetLastError();
    return kAclBadTrustee;
  }
  // Duplicate entries are kept, and entries stay after Run, so a later Run applies them again.
  entries_.push_back(std::move(e));
  return kAclOk;
}

std::int32_t AccessControlList::Run() {
  if (path_.empty()) return kAclNoObject;
  if (entries_.empty()) return kAclNoEntries;
  std::vector<EXPLICIT_ACCESSW> access(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    EXPLICIT_ACCESSW& a = access[i];
    ZeroMemory(&a, sizeof a);
    a.grfAccessPermissions = entries_[i].Mask;
    a.grfAccessMode = GRANT_ACCESS;
    // Only mode 6 makes entries inherited; every other value, including unknown ones, applies to
    // the object alone.
    a.grfInheritance = recursion_ == kAclObjectAndEverythingBelow ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    a.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    a.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    // With TRUSTEE_IS_SID this field carries a SID pointer into entries_, which must stay
    // unchanged until Run returns.
    a.Trustee.ptstrName = reinterpret_cast<LPWSTR>(entries_[i].Sid.data());
  }
  // oldAcl points into the returned descriptor, so descriptor must stay alive until
  // SetEntriesInAclW has used it.
  PACL oldAcl = nullptr;
  win::LocalMemory descriptor;
  DWORD rc = GetNamedSecurityInfoW(path_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldAcl,
                                   nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.Put()));
  if (rc != ERROR_SUCCESS) {
    lastOsError_ = rc;
    return kAclApplyFailed;
  }
  PACL newAcl = nullptr;
  // GRANT_ACCESS merges the new rights with the existing entries instead of replacing them.
  rc = SetEntriesInAclW(static_cast<ULONG>(access.size()), access.data(), oldAcl, &newAcl);
  if (rc != ERROR_SUCCESS) {
    lastOsError_ = rc;
    return kAclApplyFailed;
  }
  win::LocalMemory newAclOwner(newAcl);
  // Copied because SetNamedSecurityInfoW takes a non-const path.
  std::wstring path = path_;
  rc = SetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, newAcl, nullptr);
  if (rc != ERROR_SUCCESS) {
    lastOsError_ = rc;
    return kAclApplyFailed;
  }
  return kAclOk;
}

}  // namespace qx::outside
