#pragma once
// A caller's application name may carry a second part after a backslash ("Quendrix 3\Archive")
// that selects a second set of database settings.
#include <string>

namespace qx::conn {

struct AppName {
  std::string Application;
  std::string SecondPart;  // empty when there is none
};

// Without a backslash: the trimmed name. With one: the part before the first backslash and the
// part between it and the next one.
AppName SplitAppName(const std::string& name);

}  // namespace qx::conn
