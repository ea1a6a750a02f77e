#pragma once
// The language table: numbered texts read from "{ProductName}_{Language}.lan", looked up by
// GetText, with the translators' mode that shows every text's number. Plain C++: the file is
// reached through an opener so the rules run without a file system.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::config {

// Lines longer than this are cut here; the rest of the line is skipped.
inline constexpr std::size_t kMaxLanguageLine = 4096;

struct LanguageEntry {
  std::int32_t Id = 0;
  std::string Text;
};

class LanguageTable {
 public:
  // Opens a language file by name; nullptr when it does not exist.
  using Opener = std::function<std::unique_ptr<std::istream>(const std::string& fileName)>;

  bool TranslationMode = false;

  // Loads "{productName}_{language}.lan", falling back to the English file. Returns the message
  // to show when loading failed or stopped early, nothing when it went through.
  std::optional<std::string> Load(const std::string& productName, const std::string& language, const Opener& open);

  std::string GetText(std::int32_t id) const;
  const std::vector<LanguageEntry>& Entries() const { return entries_; }

 private:
  std::vector<LanguageEntry> entries_;
};

// One line of `in` without its line end, cut at kMaxLanguageLine; false at the end of input.
bool ReadLanguageLine(std::istream& in, std::string& line);

// True for a language name that names a file in the program's folder and nowhere else (no
// path separators, no drive, no ".."). The name comes from the registry or from the host.
bool IsPlainLanguageName(const std::string& language);

// The help file: the first of "{oem}_{language}.chm", "{oem}_English.chm",
// "{product}_{language}.chm", "{product}_English.chm" that exists; empty when none does. A
// language that is no plain name only gets the English files.
std::string ChooseHelpFile(const std::string& oemName, const std::string& productName, const std::string& language,
                           const std::function<bool(const std::string&)>& exists);

// What the translator sets on one control.
enum class ControlKind {
  Label,
  CommandButton,
  CheckBox,
  OptionButton,
  TextBox,
  Frame,
  ComboBox,
  ListBox,
  Timer,
  UpDown,
  BrowseButton,
  Other
};

struct ControlTexts {
  std::optional<std::string> Caption;
  std::optional<std::string> ToolTip;
};

// The texts for a control of `kind` carrying `tag` (its text ID, 0 for none) at `index` in its
// control array (0 when it is in none).
ControlTexts TranslateControl(ControlKind kind, std::int32_t tag, std::int32_t index, const LanguageTable& table);

// The number made of `tag` followed by the decimal digits of `n` (3060 and 1 give 30601);
// nothing when it does not fit 32 bits.
std::optional<std::int32_t> TagWith(std::int32_t tag, std::int32_t n);

}  // namespace qx::config
