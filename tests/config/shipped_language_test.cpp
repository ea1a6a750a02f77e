// The language files that ship with the plug-in: both load without a message, provide a text
// for every ID the program uses and the same IDs as each other.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "plugin/config/language.h"
#include "plugin/config/setup_texts.h"

namespace qx::config {
namespace {

const std::string kProduct = "QRT4400X Plugin";

LanguageTable Load(const std::string& language) {
  LanguageTable t;
  const auto message = t.Load(kProduct, language, [](const std::string& name) -> std::unique_ptr<std::istream> {
    auto in = std::make_unique<std::ifstream>(std::string(QX_LANGUAGE_DIR) + "/" + name, std::ios::binary);
    if (!in->is_open()) return nullptr;
    return in;
  });
  EXPECT_EQ(message, std::nullopt) << language;
  return t;
}

TEST(ShippedLanguages, EveryUsedIdHasATextInBothLanguages) {
  std::vector<std::int32_t> used = {1020, 1030, 1040, 1050, 1061, 1062, 1063, 1064, 2020, 2030, 2100,
                                    2200, 2110, 2120, 2130, 2140, 2150, 4000, 5100, 5110, 6000, 60001};
  // The setup dialog and the dialogs it opens.
  for (std::int32_t id : SetupTextIds()) used.push_back(id);
  // Tool tips of the buttons and check boxes: the ID followed by 1.
  for (std::int32_t id : {1020, 1030, 1040, 1050}) used.push_back(id * 10 + 1);
  for (std::int32_t id : SetupToolTipTags()) used.push_back(id * 10 + 1);
  // The TWAIN source's window: title, text, Cancel and its tool tip.
  for (std::int32_t id : {7000, 7010, 7020, 70201}) used.push_back(id);

  for (const char* language : {"English", "German"}) {
    const LanguageTable t = Load(language);
    for (std::int32_t id : used) EXPECT_FALSE(t.GetText(id).empty()) << language << " " << id;
  }
}

TEST(ShippedLanguages, BothFilesHaveTheSameIds) {
  std::set<std::int32_t> english;
  std::set<std::int32_t> german;
  const LanguageTable en = Load("English");
  const LanguageTable de = Load("German");
  for (const auto& e : en.Entries()) english.insert(e.Id);
  for (const auto& e : de.Entries()) german.insert(e.Id);
  EXPECT_EQ(english, german);
  EXPECT_FALSE(english.count(0));
}

}  // namespace
}  // namespace qx::config
