#pragma once
// The texts of the debug log: the monthly file name, the session header, a message line, and
// the status box's contents (newest first, held below a size limit).
#include <cstddef>
#include <deque>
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

// The status box's contents as the lengths of their lines (each ends in CR LF but perhaps the
// last), newest first: what lets the box take a line at the top and lose its oldest at the
// bottom without being read or rewritten whole. Its cut is StatusBoxText's, counted in the
// characters the box holds (`Char`).
class StatusBoxLines {
 public:
  explicit StatusBoxLines(std::size_t limit = kStatusBoxLimit) : limit_(limit) {}

  // Starts again from the box's whole text (a box that changed behind the log's back).
  template <typename Char>
  void Reset(const std::basic_string<Char>& text) {
    lines_.clear();
    const std::size_t rest = LineLengths(text, lines_);
    if (rest > 0) lines_.push_back(rest);  // a last line without its CR LF
    total_ = text.size();
  }

  // Takes `text` (already without NULs) and its CR LF at the top. The box's length after the
  // cut: the box keeps its first that many characters.
  template <typename Char>
  std::size_t Prepend(const std::basic_string<Char>& text) {
    std::deque<std::size_t> added;
    added.push_back(LineLengths(text, added) + 2);
    lines_.insert(lines_.begin(), added.begin(), added.end());
    total_ += text.size() + 2;
    CutTo(Kept());
    return total_;
  }

  std::size_t Size() const { return total_; }

 private:
  // Appends the lengths of the lines of `text` that end in CR LF; the length of the rest.
  template <typename Char>
  static std::size_t LineLengths(const std::basic_string<Char>& text, std::deque<std::size_t>& out) {
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == Char('\r') && text[i + 1] == Char('\n')) {
        out.push_back(i + 2 - start);
        start = i + 2;
        ++i;
      }
    return text.size() - start;
  }
  std::size_t Kept() const;
  void CutTo(std::size_t keep);

  std::size_t limit_;
  std::deque<std::size_t> lines_;  // newest first
  std::size_t total_ = 0;
};

}  // namespace qx::config
