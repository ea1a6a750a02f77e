/*
 * Splits an application name at its backslash into the application and the part that selects a
 * second settings set.
 */
#include "conn/app_name.h"

#include "conn/db_settings.h"

namespace qx::conn {

AppName SplitAppName(const std::string& name) {
  std::size_t slash = name.find('\\');
  if (slash == std::string::npos) return {Trim(name), {}};
  // For "A\B\C", slash is 1 and end is 3, giving "A" and "B"; neither part is trimmed and text
  // after the second backslash is dropped.
  std::size_t end = name.find('\\', slash + 1);
  return {name.substr(0, slash),
          name.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1)};
}

}  // namespace qx::conn
