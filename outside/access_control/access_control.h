#pragma once
// Our access-control component: grants rights on a file or folder to trustees given as
// security identifiers, optionally for everything below a folder. Driven late-bound by
// dispatch id: SetObject (2), SetRecursion (4), AddAce (8), SetAction (14), Run (16), the
// message of a result code (17) and the message of the last operating-system error (18).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx::outside {

// Result codes of the component's calls.
enum AclResult : std::int32_t {
  kAclOk = 0,
  kAclObjectNotFound = 1,
  kAclUnknownAction = 2,
  kAclUnknownRights = 3,
  kAclBadTrustee = 4,
  kAclNoObject = 5,
  kAclApplyFailed = 6,
  kAclNoEntries = 7,
};

// Recursion modes of SetRecursion.
enum AclRecursion : std::int32_t { kAclObjectOnly = 1, kAclObjectAndEverythingBelow = 6 };

const char* AclResultText(std::int32_t code);

// The rights a text names: "full", "change" (or "modify"), "read"; 0 for any other text.
DWORD AccessMaskFromText(const std::wstring& rights);

class AccessControlList {
 public:
  std::int32_t SetObject(const std::wstring& path, std::int32_t objectType);
  std::int32_t SetAction(std::int32_t action);
  void SetRecursion(std::int32_t mode) { recursion_ = mode; }
  std::int32_t AddAce(const std::wstring& trustee, bool trusteeIsSid, const std::wstring& rights);
  std::int32_t Run();
  DWORD LastOsError() const { return lastOsError_; }

 private:
  struct Entry {
    std::vector<BYTE> Sid;
    DWORD Mask;
  };
  std::wstring path_;
  std::int32_t recursion_ = kAclObjectOnly;
  std::vector<Entry> entries_;
  DWORD lastOsError_ = 0;
};

}  // namespace qx::outside
