#pragma once
// The reversible scrambling of the stored database password. Works on the ANSI codes of the
// text; characters outside 32..122 keep their place and do not advance the key.
#include <string>

namespace qx::conn {

std::string ScramblePassword(const std::string& text);
std::string UnscramblePassword(const std::string& text);

}  // namespace qx::conn
