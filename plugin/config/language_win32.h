#pragma once
// The process's language table loaded from the language files next to the program, the help
// file that goes with the language, and the translation of windows whose controls carry text
// IDs as tags.
#include <windows.h>

#include <functional>
#include <string>

#include "plugin/config/language.h"

namespace qx::config {

class Languages {
 public:
  // Shows a load message; a plain message box with OK unless replaced (tests).
  using MessageFunction = std::function<void(const std::string& text)>;

  void Configure(std::string programFolder, std::string productName, std::string oemName);
  void SetMessageFunction(MessageFunction f) { message_ = std::move(f); }

  // Loads the table of `language` (the English file when that is missing) and picks the help
  // file; a failure is shown as a message and leaves what was read.
  void LoadLanguage(const std::string& language);
  std::string GetText(std::int32_t id) const { return table_.GetText(id); }
  LanguageTable& Table() { return table_; }
  // Full path of the help file, empty when there is none.
  const std::string& HelpFile() const { return helpFile_; }

 private:
  std::string folder_;
  std::string product_;
  std::string oem_;
  LanguageTable table_;
  std::string helpFile_;
  MessageFunction message_;
};

Languages& TheLanguages();
inline std::string GetText(std::int32_t id) { return TheLanguages().GetText(id); }

// The text ID a window or control carries (0 for none).
void SetTag(HWND window, std::int32_t id);
std::int32_t GetTag(HWND window);

// Sets the title of `window` and the captions and tool tips of its tagged controls from the
// current language.
void TranslateWindow(HWND window);

// Processes the window messages that are waiting, once.
void DoEvents();

}  // namespace qx::config
