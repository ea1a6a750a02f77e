// libFuzzer target: the language-file reader over any file content, in both modes. The first
// byte picks translation mode and the language asked for; the rest is the file. What loads
// must be a table of whole entries that GetText and the translator can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "plugin/config/language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

  qx::config::LanguageTable table;
  table.TranslationMode = (mode & 1) != 0;
  // German asks for a missing file first, so the fallback to English runs too.
  const std::string language = (mode & 2) ? "German" : "English";
  int opened = 0;
  const auto message = table.Load("QRT4400X Plugin", language, [&](const std::string& name) {
    std::unique_ptr<std::istream> in;
    if (name == "QRT4400X Plugin_English.lan") in = std::make_unique<std::istringstream>(file);
    if (in) ++opened;
    return in;
  });
  if (opened != 2 && !message) std::abort();  // a table without reading the file twice

  // A load that went through holds one entry per line that is not ignored, in file order, each
  // with the text after the line's first space.
  if (!message) {
    std::istringstream in(file);
    std::string line;
    std::size_t n = 0;
    while (qx::config::ReadLanguageLine(in, line)) {
      if (line.empty() || line[0] == ';' || line[0] == '#' || line.find(' ') == std::string::npos) continue;
      if (n >= table.Entries().size()) std::abort();
      const std::string text = line.substr(line.find(' ') + 1);
      if (!table.TranslationMode && table.Entries()[n].Text != text) std::abort();
      ++n;
    }
    if (n != table.Entries().size()) std::abort();
  }
  for (const auto& e : table.Entries()) {
    if (e.Text.size() > qx::config::kMaxLanguageLine) std::abort();
    (void)table.GetText(e.Id);
    for (int kind = 0; kind <= static_cast<int>(qx::config::ControlKind::Other); ++kind)
      (void)qx::config::TranslateControl(static_cast<qx::config::ControlKind>(kind), e.Id, mode, table);
  }
  (void)table.GetText(0);
  (void)table.GetText(-2147483647 - 1);
  (void)qx::config::TagWith(2147483647, mode);
  return 0;
}
