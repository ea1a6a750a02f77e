/*
 * Tests the language table and its helpers against in-memory files: loading numbered text lines
 * from a product-and-language file with a fallback to English, how lookups and translation mode
 * answer, how load errors are reported, which help file is chosen, and how each kind of dialog
 * control gets its caption and tool tip. Each test builds a fresh Files map and a fresh
 * LanguageTable, so no state is shared between tests.
 */
#include "plugin/config/language.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace qx::config {
namespace {

// Serves file contents from a map and records each name asked for, in order, so tests can check
// both what was read and which files were tried.
struct Files {
  std::map<std::string, std::string> content;
  std::vector<std::string> opened;
  LanguageTable::Opener Opener() {
    return [this](const std::string& name) -> std::unique_ptr<std::istream> {
      opened.push_back(name);
      auto it = content.find(name);
      // A name not in the map yields a null stream, which the loader treats as a missing file.
      if (it == content.end()) return nullptr;
      return std::make_unique<std::istringstream>(it->second);
    };
  }
};

const std::string kProduct = "QRT4400X Plugin";

TEST(Language, IgnoredLinesAndEntries) {
  Files f;
  // The comment lines, the blank line and "lonely" (no space, so no text part) are expected to be
  // skipped, which leaves two entries.
  f.content[kProduct + "_English.lan"] =
      "; comment\r\n# another\r\n\r\n3021 Help\r\n3050 Sensor settings of the plug-in\r\nlonely\r\n";
  LanguageTable t;
  EXPECT_EQ(t.Load(kProduct, "English", f.Opener()), std::nullopt);
  ASSERT_EQ(t.Entries().size(), 2u);
  EXPECT_EQ(t.Entries()[0].Id, 3021);
  EXPECT_EQ(t.GetText(3021), "Help");
  EXPECT_EQ(t.GetText(3050), "Sensor settings of the plug-in");
  // An ID absent from a loaded table comes back as empty text.
  EXPECT_EQ(t.GetText(9999), "");
}

TEST(Language, EmptyTextFirstMatchWinsAndTrailingSpaceId) {
  Files f;
  // "4000 " has an ID and an empty text; 6000 appears twice and the first line is the one kept.
  f.content[kProduct + "_English.lan"] = "4000 \n6000 OK\n6000 Later\n";
  LanguageTable t;
  ASSERT_EQ(t.Load(kProduct, "English", f.Opener()), std::nullopt);
  EXPECT_EQ(t.GetText(4000), "");
  EXPECT_EQ(t.GetText(6000), "OK");
}

TEST(Language, TranslationMode) {
  Files f;
  f.content[kProduct + "_English.lan"] = "3021 Help\n4000 \n";
  LanguageTable t;
  // Set before Load, so the table is built with translation mode on.
  t.TranslationMode = true;
  ASSERT_EQ(t.Load(kProduct, "English", f.Opener()), std::nullopt);
  EXPECT_EQ(t.GetText(3021), "3021* Help");
  EXPECT_EQ(t.GetText(4000), "4000*");
  // The test expects 9999 to come back as its bare number while 3100, also absent, comes back
  // empty.
  EXPECT_EQ(t.GetText(9999), "9999");
  EXPECT_EQ(t.GetText(3100), "");
}

TEST(Language, EmptyTableGivesEmptyTextEvenInTranslationMode) {
  LanguageTable t;
  t.TranslationMode = true;
  // Nothing was loaded, so even translation mode adds no number.
  EXPECT_EQ(t.GetText(9999), "");
}

TEST(Language, NonNumericIdStopsWithTheLineAndKeepsWhatWasRead) {
  Files f;
  f.content[kProduct + "_English.lan"] = "3021 Help\nabc Broken line\n3050 Never read\n";
  LanguageTable t;
  const auto msg = t.Load(kProduct, "English", f.Opener());
  ASSERT_TRUE(msg);
  // The message carries an error number, the text "Type mismatch" and the offending line after a
  // CRLF.
  EXPECT_EQ(*msg, "Initlanguage: 13 Type mismatch\r\nCaused when reading the following line: \r\nabc Broken line");
  ASSERT_EQ(t.Entries().size(), 3u);
  EXPECT_EQ(t.GetText(3021), "Help");
  // The test expects three entries after the failure, the last with ID 0, and nothing from the
  // line after the broken one.
  EXPECT_EQ(t.Entries()[2].Id, 0);
  EXPECT_EQ(t.GetText(3050), "");
}

TEST(Language, IdBeyond32BitsIsAnOverflow) {
  Files f;
  f.content[kProduct + "_English.lan"] = "99999999999 Too big\n";
  LanguageTable t;
  const auto msg = t.Load(kProduct, "English", f.Opener());
  ASSERT_TRUE(msg);
  // Only the start of the message is checked: rfind with position 0 matches a prefix.
  EXPECT_EQ(msg->rfind("Initlanguage: 6 Overflow", 0), 0u);
}

TEST(Language, MissingLanguageFallsBackToEnglish) {
  Files f;
  f.content[kProduct + "_English.lan"] = "6000 OK\n";
  LanguageTable t;
  EXPECT_EQ(t.Load(kProduct, "Swahili", f.Opener()), std::nullopt);
  EXPECT_EQ(t.GetText(6000), "OK");
  // The requested language is tried first; the English file is read after it is found missing.
  EXPECT_EQ(f.opened.front(), kProduct + "_Swahili.lan");
}

TEST(Language, LanguageNameWithAPathIsNeverOpened) {
  // Each name holds a path separator, a drive colon or "..".
  for (const char* name : {"..\\..\\evil", "C:\\x", "a/b", ".."}) {
    Files f;
    f.content[kProduct + "_English.lan"] = "6000 OK\n";
    LanguageTable t;
    EXPECT_EQ(t.Load(kProduct, name, f.Opener()), std::nullopt) << name;
    for (const auto& opened : f.opened) EXPECT_EQ(opened, kProduct + "_English.lan") << name;  // both passes
  }
}

TEST(Language, MissingEnglishNamesTheEnglishFile) {
  Files f;
  LanguageTable t;
  // When both the requested file and the English fallback are missing, the message names the
  // English file.
  EXPECT_EQ(t.Load(kProduct, "German", f.Opener()), "Initlanguage: 53 QRT4400X Plugin_English.lan File not found");
  EXPECT_EQ(t.Load(kProduct, "ENGLISH", f.Opener()), "Initlanguage: 53 QRT4400X Plugin_ENGLISH.lan File not found");
  EXPECT_EQ(f.opened.size(), 3u);  // German, English, then ENGLISH alone
}

TEST(Language, ReloadZeroesTheOldTableWhenTheNewFileIsMissing) {
  Files f;
  f.content[kProduct + "_English.lan"] = "6000 OK\n";
  LanguageTable t;
  ASSERT_EQ(t.Load(kProduct, "English", f.Opener()), std::nullopt);
  f.content.clear();
  // Clearing the map makes the second load fail, and the check below shows the old entries are
  // gone rather than kept.
  EXPECT_TRUE(t.Load(kProduct, "English", f.Opener()));
  EXPECT_EQ(t.GetText(6000), "");
}

TEST(Language, VeryLongLinesAreCut) {
  Files f;
  f.content[kProduct + "_English.lan"] = "5100 " + std::string(100000, 'x') + "\n6000 OK\n";
  LanguageTable t;
  ASSERT_EQ(t.Load(kProduct, "English", f.Opener()), std::nullopt);
  // The whole line, "5100 " included, is cut to kMaxLanguageLine characters, so the text is five
  // shorter; the next line is still read.
  EXPECT_EQ(t.GetText(5100).size(), kMaxLanguageLine - 5);
  EXPECT_EQ(t.GetText(6000), "OK");
}

TEST(Language, HelpFileChoice) {
  // Builds an existence check that answers true only for the listed names.
  const auto only = [](std::set<std::string> present) {
    return [present](const std::string& n) { return present.count(n) > 0; };
  };
  EXPECT_EQ(ChooseHelpFile("Acme", kProduct, "German", only({kProduct + "_English.chm"})), kProduct + "_English.chm");
  // With the product's German file and the company's English file both present, the company's
  // English file is picked.
  EXPECT_EQ(ChooseHelpFile("Acme", kProduct, "German", only({"Acme_English.chm", kProduct + "_German.chm"})),
            "Acme_English.chm");
  // The company's file in the requested language wins over its English file.
  EXPECT_EQ(ChooseHelpFile("Acme", kProduct, "German", only({"Acme_German.chm", "Acme_English.chm"})),
            "Acme_German.chm");
  EXPECT_EQ(ChooseHelpFile("Acme", kProduct, "German", only({})), "");

  // A language from the host that names another folder is never looked up: English it is.
  for (const std::string hostile : {"..\\..\\Windows\\evil", "C:evil", "../evil", "a/b"}) {
    std::vector<std::string> asked;
    const auto anything = [&asked](const std::string& n) {
      asked.push_back(n);
      return true;
    };
    // Every name the chooser asks about is checked below for separators and colons.
    EXPECT_EQ(ChooseHelpFile("Acme", kProduct, hostile, anything), "Acme_English.chm") << hostile;
    for (const auto& n : asked) EXPECT_EQ(n.find_first_of("\\/:"), std::string::npos) << n;
  }
}

TEST(Language, ControlRules) {
  Files f;
  f.content[kProduct + "_English.lan"] = "3022 Enhance\n30221 Sharpen the image\n3060 Sensor\n30603 Third\n";
  LanguageTable t;
  ASSERT_EQ(t.Load(kProduct, "English", f.Opener()), std::nullopt);

  // A check box takes its caption from the tag and its tool tip from the tag extended with 1, here
  // 30221.
  auto box = TranslateControl(ControlKind::CheckBox, 3022, 0, t);
  EXPECT_EQ(box.Caption, "Enhance");
  EXPECT_EQ(box.ToolTip, "Sharpen the image");
  // A text box gets no caption, only the tool tip.
  auto text = TranslateControl(ControlKind::TextBox, 3022, 0, t);
  EXPECT_FALSE(text.Caption);
  EXPECT_EQ(text.ToolTip, "Sharpen the image");
  auto label = TranslateControl(ControlKind::Label, 4444, 0, t);  // missing ID: empty caption
  EXPECT_EQ(label.Caption, "");
  // The index picks the tool tip ID: tag 3060 with index 3 reads 30603.
  auto other = TranslateControl(ControlKind::Other, 3060, 3, t);
  EXPECT_EQ(other.Caption, "Sensor");
  EXPECT_EQ(other.ToolTip, "Third");
  EXPECT_FALSE(TranslateControl(ControlKind::ComboBox, 3060, 0, t).Caption);
  EXPECT_FALSE(TranslateControl(ControlKind::Label, 0, 0, t).Caption);
  EXPECT_FALSE(TranslateControl(ControlKind::Frame, 0, 0, t).Caption);
  EXPECT_EQ(TranslateControl(ControlKind::Frame, 3060, 0, t).Caption, "Sensor");
  // A list box gets no tool tip even though 30601 would be looked up.
  EXPECT_FALSE(TranslateControl(ControlKind::ListBox, 3060, 0, t).ToolTip);
  // A browse button keeps its caption (the dialog sets it) and gets its tool tip from its tag.
  auto browse = TranslateControl(ControlKind::BrowseButton, 3060, 0, t);
  EXPECT_FALSE(browse.Caption);
  EXPECT_EQ(browse.ToolTip, "Sensor");
  // TagWith appends the digit: 3060 * 10 + 1 = 30601.
  EXPECT_EQ(TagWith(3060, 1), 30601);
  // 2000000000 * 10 does not fit in 32 bits, so no tag is returned.
  EXPECT_EQ(TagWith(2000000000, 1), std::nullopt);
}

}  // namespace
}  // namespace qx::config
