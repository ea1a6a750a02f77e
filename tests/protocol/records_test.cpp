/*
 * Checks the plug-in protocol's fixed-layout pieces against exact expectations: code-to-name
 * tables, the raw bytes of status and capability records, fixed-width text fields, the
 * length-prefixed settings block in both directions, and the zero-terminated trace datagram.
 * Records are compared byte for byte through Bytes, so any change in field order, size or padding
 * fails here. The received-text cases fix which malformed settings blocks are refused rather than
 * read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "plugin/protocol/names.h"
#include "plugin/protocol/records.h"
#include "plugin/protocol/settings_block.h"
#include "plugin/protocol/trace_line.h"

namespace qx {
namespace {

// Copies the object's raw memory, sizeof bytes, so padding between fields is compared as well.
template <typename T>
std::vector<std::uint8_t> Bytes(const T& rec) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
  return std::vector<std::uint8_t>(p, p + sizeof rec);
}

TEST(Names, CommandTableAndUnknownCodes) {
  const struct {
    int code;
    const char* name;
  } table[] = {{0, "EnumeratePlugIns"},
               {1, "RegisterPlugIn"},
               {2, "InitializePlugin"},
               {3, "ShutdownPlugin"},
               {4, "GetInformation"},
               {5, "GetCapabilities"},
               {6, "GetStatus"},
               {7, "ActiveSecondsLeft"},
               {8, "ActiveTime"},
               {10, "ActivateSetup"},
               {11, "GetSettings"},
               {12, "SetSettings"},
               {20, "ActivateCapture"},
               {21, "ImageCaptured"},
               {22, "ImageStored"},
               {23, "StopCapture"},
               {24, "ImageCapturedEx"},
               {30, "GetSensorCount"},
               {31, "GetSensorInformation"},
               {32, "GetHWInformation"},
               {9, "* U-N-K-N-O-W-N *"},
               {13, "* U-N-K-N-O-W-N *"},
               {29, "* U-N-K-N-O-W-N *"},
               {33, "* U-N-K-N-O-W-N *"},
               {-1, "* U-N-K-N-O-W-N *"}};
  // Codes 9, 13, 29 and 33 sit in the gaps and past the ends of the numbered ranges, and -1 is
  // negative; each must give the placeholder, not a neighbour's name.
  for (const auto& row : table) EXPECT_STREQ(CommandName(row.code), row.name) << row.code;
  EXPECT_EQ(CommandLabel(2), "InitializePlugin(2)");
}

TEST(Names, StatusTable) {
  const struct {
    int code;
    const char* text;
  } table[] = {{0, "Un-Initialized"},
               {16, "Idle"},
               {32, "Busy"},
               {64, "Active"},
               {32768, "Error(undef)"},
               {48, "Undefined status code"},
               {-1, "Undefined status code"}};
  // 48 is Idle plus Busy, yet it is not read as a combination of flags but as undefined.
  for (const auto& row : table) EXPECT_STREQ(StatusName(row.code), row.text) << row.code;
}

TEST(Records, StatusRecordBytes) {
  StatusRecord rec;
  rec.StatusCode = 64;
  rec.DlgActive = kTrue16;
  const std::vector<std::uint8_t> expected = {12, 0, 0, 0, 64, 0, 0, 0, 0xff, 0xff, 0, 0};
  EXPECT_EQ(Bytes(rec), expected);
}

TEST(Records, ExStatusTextIsPaddedWithSpacesOrCut) {
  auto shortRec = MakeExStatusRecord(32, false, u"abc");
  // The size field is 256 whatever the text; text shorter than the field is filled with spaces,
  // not zeros.
  EXPECT_EQ(shortRec.cbSize, 256);
  EXPECT_EQ(std::u16string(shortRec.InfoStr, 3), u"abc");
  for (std::size_t i = 3; i < kExStatusTextUnits; ++i) ASSERT_EQ(shortRec.InfoStr[i], u' ') << i;
  EXPECT_EQ(shortRec.Padding, 0);

  std::u16string longText;
  for (int i = 0; i < 130; ++i) longText.push_back(static_cast<char16_t>(u'A' + i % 26));
  auto longRec = MakeExStatusRecord(32, true, longText);
  // 130 characters are cut to the first 122, the field's whole width, with no unit kept for a
  // terminator.
  EXPECT_EQ(std::u16string(longRec.InfoStr, kExStatusTextUnits), longText.substr(0, 122));
  const auto bytes = Bytes(longRec);
  // The record's last two bytes stay zero even when the text fills the field.
  EXPECT_EQ(bytes[254], 0);
  EXPECT_EQ(bytes[255], 0);
  EXPECT_EQ(bytes[8], 0xff);
}

TEST(Records, CapabilityFlags) {
  const auto rec = MakeCapabilitiesRecord();
  const std::vector<std::uint8_t> expected = {20,   0,    0, 0, 0,    0,    0,    0,    0xff, 0xff,
                                              0xff, 0xff, 0, 0, 0xff, 0xff, 0xff, 0xff, 0,    0};
  EXPECT_EQ(Bytes(rec), expected);
}

TEST(Records, AnsiFieldsKeepATerminatingZero) {
  char field[8];
  // An 8-byte field takes at most 7 characters so the eighth can hold the terminating zero.
  CopyAnsiField(field, "0123456789");
  EXPECT_EQ(std::string(field, 7), "0123456");
  EXPECT_EQ(field[7], 0);
  CopyAnsiField(field, "ab");
  EXPECT_EQ(ReadAnsiField(field), "ab");
  // Index 5 lies past "ab" and its zero, so the earlier digits are cleared, not left behind.
  EXPECT_EQ(field[5], 0);
  char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(ReadAnsiField(full), "wxyz");  // a full field from a peer is read, never past its end
}

TEST(SettingsBlock, BlockForAbcIs16Bytes) {
  // 12 header bytes plus "abc" and its zero give 16.
  std::vector<std::uint8_t> block(SettingsBlockSize("abc"));
  ASSERT_EQ(block.size(), 16u);
  WriteSettingsBlock("abc", block.data());
  const std::vector<std::uint8_t> expected = {16, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0};
  EXPECT_EQ(block, expected);
  EXPECT_EQ(ReadSettingsText(block.data(), block.size()), std::optional<std::string>("abc"));
}

// Lets the test choose the header freely, so lengths that disagree with the bytes sent can reach
// the reader: total size, kind and text length as three 32-bit fields, then the text with no
// terminator added.
std::vector<std::uint8_t> RawBlock(std::int32_t kind, std::int32_t textLength, const std::string& text) {
  std::vector<std::uint8_t> b(12 + text.size());
  const std::int32_t total = static_cast<std::int32_t>(b.size());
  std::memcpy(&b[0], &total, 4);
  std::memcpy(&b[4], &kind, 4);
  std::memcpy(&b[8], &textLength, 4);
  std::memcpy(b.data() + 12, text.data(), text.size());
  return b;
}

TEST(SettingsBlock, ReceivedTextCases) {
  const std::string text1025(1025, 'x');
  // 1023 characters plus a zero make exactly 1024, the largest length accepted; 1025 is one past
  // it.
  const std::string text1024 = std::string(1023, 'y') + '\0';
  const struct {
    const char* what;
    std::vector<std::uint8_t> block;
    std::optional<std::string> expected;
  } cases[] = {
      {"length 1025 is refused", RawBlock(0, 1025, text1025), std::nullopt},
      {"length 1024 is read", RawBlock(0, 1024, text1024), std::string(1023, 'y')},
      {"header claims more than was sent", RawBlock(0, 200, "CAE\0"), std::nullopt},
      {"negative length", RawBlock(0, -4, "abc"), std::nullopt},
      {"text cut at its first zero", RawBlock(0, 8, std::string("LAN:De\0zz", 8)), std::string("LAN:De")},
      {"no terminator inside the length", RawBlock(0, 3, "CAE"), std::string("CAE")},
      {"empty text", RawBlock(0, 0, ""), std::string()},
  };
  // Text ends at the first zero within the claimed length or at the length itself; a length beyond
  // the bytes present or below zero gives no text.
  for (const auto& c : cases) EXPECT_EQ(ReadSettingsText(c.block.data(), c.block.size()), c.expected) << c.what;

  // Eight bytes are fewer than the twelve the header needs, so the read fails although the first
  // field says 8.
  const std::uint8_t shortBlock[8] = {8};
  EXPECT_FALSE(ReadSettingsHeader(shortBlock, sizeof shortBlock));
  EXPECT_FALSE(ReadSettingsText(nullptr, 0));
}

TEST(TraceLine, DatagramLengths) {
  EXPECT_EQ(MakeTraceDatagram(12345678, "clsPlugin: Class_Terminate"),
            std::string("[12345678]clsPlugin: Class_Terminate") + '\0');
  EXPECT_EQ(MakeTraceDatagram(-5, ""), std::string("[-5]") + '\0');

  const std::string prefix = "[1]";
  // 3 prefix characters plus 396 'a' make 399, which with the zero is exactly 400 bytes, so
  // nothing is cut.
  const std::string line399 = prefix + std::string(399 - prefix.size(), 'a');
  const auto whole = MakeTraceDatagram(1, line399.substr(prefix.size()));
  EXPECT_EQ(whole.size(), 400u);
  EXPECT_EQ(whole.substr(0, 399), line399);
  EXPECT_EQ(whole.back(), '\0');

  // A longer message is cut so the datagram stays 400 bytes, its zero last and the prefix intact.
  const auto cut = MakeTraceDatagram(1, std::string(1000, 'b'));
  EXPECT_EQ(cut.size(), 400u);
  EXPECT_EQ(cut.back(), '\0');
  EXPECT_EQ(cut.substr(0, 3), prefix);
}

}  // namespace
}  // namespace qx
