// The browse button's exchange with the file-open dialog: the VB-style filter as the dialog's
// zero-ended pairs, and the dialog's answer as full paths, read only within its buffer.
#include <gtest/gtest.h>

#include <string>

#include "outside/browse_button/file_list.h"

namespace qx::browse {
namespace {

using namespace std::string_literals;

TEST(FileList, FilterPairs) {
  EXPECT_EQ(FilterList("Raw images (*.RAW)|*.RAW"), "Raw images (*.RAW)\0*.RAW\0\0"s);
  EXPECT_EQ(FilterList("A|*.a|B|*.b"), "A\0*.a\0B\0*.b\0\0"s);
  EXPECT_EQ(FilterList("A|*.a|B"), "A\0*.a\0\0"s);  // a description without a pattern is left out
  EXPECT_EQ(FilterList(""), "");
  EXPECT_EQ(FilterList("|"), "");
}

TEST(FileList, SelectedPaths) {
  struct Case {
    std::string Buffer;
    std::vector<std::string> Paths;
  };
  const Case cases[] = {
      {"C:\\data\\one.raw\0\0"s, {"C:\\data\\one.raw"}},
      {"C:\\data\0a.raw\0b.raw\0\0"s, {"C:\\data\\a.raw", "C:\\data\\b.raw"}},
      {"C:\\\0a.cal\0\0"s, {"C:\\a.cal"}},             // a drive root ends with its backslash
      {"C:\\data\0a.raw\0b.r"s, {"C:\\data\\a.raw"}},  // no end within the buffer
      {"C:\\data\\no-end"s, {}},                       // nothing complete
      {"\0"s, {}},
      {""s, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectedPaths(c.Buffer.data(), c.Buffer.size()), c.Paths) << c.Buffer;
  EXPECT_TRUE(SelectedPaths(nullptr, 10).empty());
}

}  // namespace
}  // namespace qx::browse
