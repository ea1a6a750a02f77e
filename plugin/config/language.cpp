/*
 * Reads numbered texts from a language file into a table, looks them up, and turns a control's
 * text ID into its caption and tool tip. Load opens the file through the caller's opener and reads
 * it twice: once to count entry lines, once to fill the entries. Both passes use ReadLanguageLine
 * and the same Ignored test, so their counts agree. GetText searches the filled entries, and
 * TranslateControl and TagWith build on it. ChooseHelpFile uses the same language-name check as
 * Load.
 */
#include "plugin/config/language.h"

#include <cctype>
#include <limits>

namespace qx::config {

namespace {

// A line with no space is skipped along with empty and comment lines, so an ID with nothing after
// it never becomes an entry.
bool Ignored(const std::string& line) {
  return line.empty() || line[0] == ';' || line[0] == '#' || line.find(' ') == std::string::npos;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

struct IdError {
  int Number;
  const char* Description;
};

// The text ID of an entry line: the characters before its first space, a whole number.
std::optional<IdError> ParseId(const std::string& text, std::int32_t& id) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Empty text, or a sign with no digits after it, is a type mismatch. A leading space never
  // reaches here, because Load cuts the ID at the first space: the line " 12 x" gives an empty ID.
  if (i >= text.size()) return IdError{13, "Type mismatch"};
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return IdError{13, "Type mismatch"};
    value = value * 10 + (text[i] - '0');
    // Stopping once the value passes 2147483648 keeps the long long from overflowing on long runs
    // of digits. 2147483648 itself still passes, so that -2147483648 can be parsed; the range
    // check below rejects it when it is positive.
    if (value > 2147483648LL) return IdError{6, "Overflow"};
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return IdError{6, "Overflow"};
  id = static_cast<std::int32_t>(value);
  return std::nullopt;
}

}  // namespace

bool ReadLanguageLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buf = in.rdbuf();
  if (!buf) return false;
  bool any = false;
  for (;;) {
    // Bytes are taken straight from the stream buffer. Any byte, the newline included, sets any,
    // so an empty line still returns true and only end of input with nothing read returns false.
    // Bytes past the limit are consumed but dropped.
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLanguageLine) line.push_back(static_cast<char>(c));
  }
  // Drops the carriage return of a CRLF line end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

std::optional<std::string> LanguageTable::Load(const std::string& productName, const std::string& language,
                                               const Opener& open) {
  // Ids are zeroed first, so a load that fails before the new entries are assigned leaves the old
  // texts unreachable by any nonzero ID.
  for (auto& e : entries_) e.Id = 0;
  std::string fileName = productName + "_" + language + ".lan";
  // The language name comes from the registry or the host: one that would name a file outside
  // the program's folder is treated as a missing file.
  std::unique_ptr<std::istream> in = IsPlainLanguageName(language) ? open(fileName) : nullptr;
  // English is tried only when the file asked for is not already the English one, compared without
  // case. Product Qx with language english gives Qx_english.lan, which matches, so it is not tried
  // again.
  if (!in && !EqualsNoCase(fileName, productName + "_ENGLISH.LAN")) {
    fileName = productName + "_English.lan";
    in = open(fileName);
  }
  if (!in) return "Initlanguage: 53 " + fileName + " File not found";

  std::string line;
  std::size_t count = 0;
  while (ReadLanguageLine(*in, line))
    if (!Ignored(line)) ++count;

  in = open(fileName);
  if (!in) return "Initlanguage: 53 " + fileName + " File not found";
  // The file is reopened for the second pass. The entries are sized from the first count, and next
  // < count stops the fill if lines were added in between. Lines lost in between leave trailing
  // entries with Id 0.
  entries_.assign(count, LanguageEntry{});
  std::size_t next = 0;
  while (next < count && ReadLanguageLine(*in, line)) {
    if (Ignored(line)) continue;
    const std::size_t space = line.find(' ');
    std::int32_t id = 0;
    // A bad ID stops the load here, keeping the entries filled so far; the rest keep Id 0.
    if (auto err = ParseId(line.substr(0, space), id)) {
      return "Initlanguage: " + std::to_string(err->Number) + " " + err->Description +
             "\r\nCaused when reading the following line: \r\n" + line;
    }
    std::string text = line.substr(space + 1);
    // ID 120 with text Open becomes 120* Open; an empty text, as from the line "120 ", becomes
    // 120*.
    if (TranslationMode) text = std::to_string(id) + (text.empty() ? "*" : "* " + text);
    entries_[next].Id = id;
    entries_[next].Text = std::move(text);
    ++next;
  }
  return std::nullopt;
}

std::string LanguageTable::GetText(std::int32_t id) const {
  // With nothing loaded every lookup is empty, translation mode included. Otherwise the first
  // entry with the ID wins, so a later duplicate ID in the file is never reached.
  if (entries_.empty()) return {};
  for (const auto& e : entries_)
    if (e.Id == id) return e.Text;
  if (!TranslationMode) return {};
  const std::string number = std::to_string(id);
  // A missing ID shows its number in translation mode, except numbers ending in 00: 3001 gives
  // 3001, but 3000 gives an empty text.
  if (number.size() >= 2 && number.compare(number.size() - 2, 2, "00") == 0) return {};
  return number;
}

bool IsPlainLanguageName(const std::string& language) {
  return language.find_first_of("\\/:") == std::string::npos && language.find("..") == std::string::npos;
}

std::string ChooseHelpFile(const std::string& oemName, const std::string& productName, const std::string& language,
                           const std::function<bool(const std::string&)>& exists) {
  const bool plain = IsPlainLanguageName(language);
  // A language that is not plain gives empty names, which the loop skips, so only the two English
  // files are tried.
  const std::string candidates[] = {plain ? oemName + "_" + language + ".chm" : std::string(), oemName + "_English.chm",
                                    plain ? productName + "_" + language + ".chm" : std::string(),
                                    productName + "_English.chm"};
  for (const auto& name : candidates)
    if (!name.empty() && exists(name)) return name;
  return {};
}

std::optional<std::int32_t> TagWith(std::int32_t tag, std::int32_t n) {
  const std::string digits = std::to_string(tag) + std::to_string(n);
  std::int32_t value = 0;
  // The joined digits go through ParseId. A negative n (3060 and -1 give 3060-1) or a result past
  // 32 bits gives nothing.
  if (ParseId(digits, value)) return std::nullopt;
  return value;
}

ControlTexts TranslateControl(ControlKind kind, std::int32_t tag, std::int32_t index, const LanguageTable& table) {
  ControlTexts out;
  // Tag 0 leaves both texts unset, so the caller changes nothing. For any other tag a text that is
  // set may still be empty when its ID is missing, and the caller then writes that empty text.
  if (tag == 0) return out;
  const auto textWith = [&](std::int32_t n) {
    const auto id = TagWith(tag, n);
    return id ? table.GetText(*id) : std::string();
  };
  switch (kind) {
    case ControlKind::Label: out.Caption = table.GetText(tag); break;
    case ControlKind::CheckBox:
    case ControlKind::CommandButton:
    case ControlKind::OptionButton:
      // Buttons take their tool tip from the tag with 1 appended (tag 3060 looks up 30601) and
      // their caption from the tag itself.
      out.ToolTip = textWith(1);
      out.Caption = table.GetText(tag);
      break;
    case ControlKind::TextBox: out.ToolTip = textWith(1); break;
    case ControlKind::Frame: out.Caption = table.GetText(tag); break;
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::Timer: break;
    case ControlKind::UpDown:
      if (tag >= 1) out.ToolTip = table.GetText(tag);
      break;
    case ControlKind::BrowseButton: out.ToolTip = table.GetText(tag); break;
    case ControlKind::Other:
      if (tag > 0) out.Caption = table.GetText(tag);
      // The tool tip ID is the tag followed by the control-array index. Index 0 gives tag 3060 the
      // ID 30600, which ends in 00 and so shows no number in translation mode.
      if (tag >= 1) out.ToolTip = textWith(index);
      break;
  }
  return out;
}

}  // namespace qx::config
