#pragma once
// The texts of the debug log: the monthly file name, the session header, a message line, and
// the status box's contents (newest first, held below a size limit).
#include <cstddef>
#include <string>

namespace qx::config {

// The status box keeps at most this many characters; older lines fall off the bottom.
inline constexpr std::size_t kStatusBoxLimit = 30000;

// {dataFolder}\{modelName}_DebugLog_YYYY_MM.TXT
std::string DebugLogPath(const std::string& dataFolder, const std::string& modelName, int year, int month);

// "{product} {major}.{minor}.{revision} Debug log session {date} {time}"
std::string SessionHeader(const std::string& productName, int major, int minor, int revision, const std::string& date,
                          const std::string& time);

// "{date} {time}: {text}"
std::string MessageLine(const std::string& date, const std::string& time, const std::string& text);

// `text` without NULs, CR LF, then `previous`; cut at the last whole line within `limit`.
std::string StatusBoxText(const std::string& text, const std::string& previous, std::size_t limit = kStatusBoxLimit);

}  // namespace qx::config
