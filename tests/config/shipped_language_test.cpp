// The language files that ship with the plug-in: both load without a message, provide a text
// for every ID the program uses and the same IDs as each other.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "plugin/config/language.h"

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
                                    2200, 2110, 2120, 2130, 2140, 2150, 3007, 3008, 3009, 3042, 3044,
                                    3045, 3070, 3075, 3080, 3081, 3082, 4000, 5100, 6000, 60001};
  for (std::int32_t id :
       {3000, 3005, 3006, 3010, 3011, 3020, 3021, 3022, 3040, 3046, 3050, 3060, 3084, 3120, 3130, 3140})
    used.push_back(id);
  // Tool tips of the buttons and check boxes: the ID followed by 1.
  for (std::int32_t id : {1020, 1030, 1040, 1050, 3005, 3007, 3020, 3021, 3022, 3060, 3084, 3120, 3130, 3140})
    used.push_back(id * 10 + 1);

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
