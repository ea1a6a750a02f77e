/*
 * Converts between VB-style filter text and the dialog's zero-separated filter list. It also turns
 * the dialog's zero-separated answer into full paths by joining the folder with each name.
 */
#include "outside/browse_button/file_list.h"

#include <cstring>

namespace qx::browse {

// Splits on '|' and pairs the parts. A trailing unpaired part and any pair with an empty pattern
// are dropped. Example: "A|*.a|B" gives parts A, *.a, B, which becomes "A\0*.a\0\0".
std::string FilterList(const std::string& vbFilter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = vbFilter.find('|', start);
    parts.push_back(vbFilter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::string list;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i + 1].empty()) continue;
    list += parts[i];
    list.push_back('\0');
    list += parts[i + 1];
    list.push_back('\0');
  }
  // The extra zero makes the list end in two zeros, which the dialog needs; an empty list stays
  // empty.
  if (!list.empty()) list.push_back('\0');
  return list;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

std::vector<std::string> SelectedPaths(const char* buffer, std::size_t size) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (buffer && at < size) {
    const void* zero = std::memchr(buffer + at, 0, size - at);
    if (!zero) break;  // an entry without its end: not taken
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(zero) - buffer);
    // Example: "C:\d\0a\0b\0\0" gives the entries C:\d, a, b, and the paths C:\d\a and C:\d\b.
    if (end == at) break;  // the second zero ends the list
    entries.emplace_back(buffer + at, end - at);
    at = end + 1;
  }
  // No entries gives an empty result; one entry is already a full path.
  if (entries.size() <= 1) return entries;  // one file: its full path
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < entries.size(); ++i) paths.push_back(JoinPath(entries[0], entries[i]));
  return paths;
}

}  // namespace qx::browse
