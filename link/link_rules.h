#pragma once
// The small rules of the host link that need no window: text-output lines, version comparison,
// the patient folder's bucket, login rights, the text-output exception list and the host
// executable filter.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::link {

// "Name ; a ; b ; c": the operation name, then each argument after " ; ".
std::string TextOutLine(const std::string& operation, const std::vector<std::string>& args);

// True when version a is the same as or newer than b ("3.1.1199" style, three numeric parts).
// Nothing when a version has fewer than three parts.
std::optional<bool> NewerVersionAvailable(const std::string& a, const std::string& b);

// "_1000" for 1234: the number rounded down to a multiple of 500.
std::string BucketFolder(std::int64_t number);
// root + "\_bucket\number"; empty when the number is 0 or the root is empty.
std::string PatientFolder(const std::string& root, std::int64_t number);

// The right fields of a login record from the bits of lRights.
struct Rights {
  bool Edit = false, Approve = false, Delete = false, Admin = false, Capture = false, Print = false, Export = false,
       Import = false, Ninth = false;
};
Rights RightsFromBits(std::int32_t bits);

// Whether the multi-string list (NUL separated, as read from the registry) names the
// workstation, in any letter case.
bool ListNamesWorkstation(const std::string& multiString, const std::string& workstation);

// The host executable as used for launching: empty when it names a development or test
// location ("zovaridu", "devaz" in any letter case).
std::string LaunchableExecutable(const std::string& path);

// Text-output folder with a trailing backslash, or empty.
std::string WithBackslash(const std::string& folder);

std::string Trim(const std::string& s);
std::string Upper(const std::string& s);
std::string Lower(const std::string& s);

// Bring-to-front decision of ShowPatientEx and ShowObject: 0 when `wanted`, 1 always, else never.
bool BringToFront(std::int32_t options, bool wanted);

}  // namespace qx::link
