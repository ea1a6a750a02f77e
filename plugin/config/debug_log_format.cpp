#include "plugin/config/debug_log_format.h"

#include <cstdio>

namespace qx::config {

std::string DebugLogPath(const std::string& dataFolder, const std::string& modelName, int year, int month) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d_%02d", year, month);
  return dataFolder + "\\" + modelName + "_DebugLog_" + stamp + ".TXT";
}

std::string SessionHeader(const std::string& productName, int major, int minor, int revision, const std::string& date,
                          const std::string& time) {
  return productName + " " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision) +
         " Debug log session " + date + " " + time;
}

std::string MessageLine(const std::string& date, const std::string& time, const std::string& text) {
  return date + " " + time + ": " + text;
}

std::string StatusBoxText(const std::string& text, const std::string& previous, std::size_t limit) {
  std::string out;
  out.reserve(text.size() + 2 + previous.size());
  for (char c : text)
    if (c != '\0') out.push_back(c);
  out += "\r\n";
  out += previous;
  if (out.size() <= limit) return out;
  const std::size_t cut = out.rfind("\r\n", limit >= 2 ? limit - 2 : 0);
  out.resize(cut == std::string::npos || cut == 0 ? limit : cut + 2);
  return out;
}

std::size_t StatusBoxLines::Kept() const {
  if (total_ <= limit_) return total_;
  // The end of the last whole line within the limit; only the last line can lack its CR LF,
  // and it never ends within the limit here.
  std::size_t end = total_;
  for (auto it = lines_.rbegin(); it != lines_.rend() && end > limit_; ++it) end -= *it;
  return end == 0 || end == 2 ? limit_ : end;  // no such line, or only an empty first one
}

void StatusBoxLines::CutTo(std::size_t keep) {
  while (total_ > keep) {
    std::size_t& last = lines_.back();
    if (total_ - last >= keep) {
      total_ -= last;
      lines_.pop_back();
    } else {
      last -= total_ - keep;  // a line longer than the whole limit, cut
      total_ = keep;
    }
  }
}

}  // namespace qx::config
