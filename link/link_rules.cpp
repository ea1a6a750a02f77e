/*
 * Pure string and number helpers of the host link; none touches a window, the registry or a file,
 * so each can be tried on its own.
 */
#include "link/link_rules.h"

#include <cctype>
#include <cstdlib>

namespace qx::link {

std::string TextOutLine(const std::string& operation, const std::vector<std::string>& args) {
  std::string line = operation;
  for (const auto& a : args) line += " ; " + a;
  return line;
}

namespace {

// The numeric value of a version part, as a script's Val would read it: leading digits.
long PartValue(const std::string& part) { return std::strtol(Trim(part).c_str(), nullptr, 10); }

// Splits on every dot and keeps all parts, but fewer than three is no version: "3.1" gives
// nothing, while "3.1." gives 3, 1, 0 since an empty part reads as 0.
std::optional<std::vector<long>> Parts(const std::string& v) {
  std::vector<long> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = v.find('.', start);
    parts.push_back(PartValue(v.substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<bool> NewerVersionAvailable(const std::string& a, const std::string& b) {
  auto pa = Parts(a), pb = Parts(b);
  if (!pa || !pb) return std::nullopt;
  const auto& x = *pa;
  const auto& y = *pb;
  if (x[0] > y[0]) return true;
  // Past the first check the majors are equal, and only the first three parts decide: "3.1.1199"
  // against "3.1.1200" is false, against "3.0.9" true.
  if (x[0] < y[0] || x[1] < y[1]) return false;
  if (x[1] == y[1] && x[2] < y[2]) return false;
  return true;
}

std::string BucketFolder(std::int64_t number) {
  // The double modulo gives a remainder from 0 to 499 for negative numbers too: 1234 gives 1000,
  // and -1 gives -500.
  std::int64_t bucket = number - (number % 500 + 500) % 500;
  return "_" + std::to_string(bucket);
}

std::string PatientFolder(const std::string& root, std::int64_t number) {
  if (number == 0 || root.empty()) return {};
  return root + "\\" + BucketFolder(number) + "\\" + std::to_string(number);
}

Rights RightsFromBits(std::int32_t bits) {
  Rights r;
  // Example: bits 9 set Edit and Admin and nothing else.
  r.Edit = bits & 1;
  r.Approve = bits & 2;
  r.Delete = bits & 4;
  r.Admin = bits & 8;
  r.Capture = bits & 16;
  r.Print = bits & 32;
  r.Export = bits & 64;
  r.Import = bits & 128;
  r.Ninth = bits & 256;
  return r;
}

bool ListNamesWorkstation(const std::string& multiString, const std::string& workstation) {
  if (Trim(multiString).empty() || workstation.empty()) return false;
  const std::string list = Upper(multiString);
  const std::string wanted = Upper(workstation);
  std::size_t start = 0;
  // Using <= also checks the text after the last NUL. Empty entries never match, because an empty
  // workstation returned early; entries are trimmed, while the workstation is only upper-cased.
  while (start <= list.size()) {
    std::size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    if (Trim(list.substr(start, end - start)) == wanted) return true;
    start = end + 1;
  }
  return false;
}

std::string LaunchableExecutable(const std::string& path) {
  const std::string l = Lower(path);
  if (l.find("zovaridu") != std::string::npos || l.find("devaz") != std::string::npos) return {};
  return path;
}

std::string WithBackslash(const std::string& folder) {
  if (folder.empty() || folder.back() == '\\') return folder;
  return folder + "\\";
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string Upper(const std::string& s) {
  std::string r = s;
  // toupper takes an unsigned char value, so each char is cast first and bytes above 127 are not
  // passed as negative numbers.
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string Lower(const std::string& s) {
  std::string r = s;
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool BringToFront(std::int32_t options, bool wanted) {
  // Any option other than 0 and 1 keeps the window behind, whatever `wanted` says.
  if (options == 0) return wanted;
  return options == 1;
}

}  // namespace qx::link
