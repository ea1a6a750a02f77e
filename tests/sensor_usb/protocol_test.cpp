// The sensor's packets and conversions, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sensor_usb/tkr_protocol.h"

namespace tkr {
namespace {

// Widens every command byte to int, so a mismatch prints numbers rather than raw characters.
std::vector<int> Bytes(const CommandPacket& c) { return std::vector<int>(c.Bytes, c.Bytes + kCommandBytes); }

TEST(TkrProtocol, InformationCommandIsByteExact) {
  const SensorParams p{700, 500, {}, 100.0};
  EXPECT_EQ(Bytes(MakeCommand(kCmdReadInfo, p)),
            (std::vector<int>{0xC8, 0x06, 0x02, 0xBC, 0x01, 0xF4, 0x00, 0x2D, 0xC6, 0xC0, 0xAB, 0xCD}));
}

// Ticks are the time times 30000. For example, 100.0 gives 3000000, and 0.99999 gives 29999.7, cut
// to 29999. The limit caps the time at 10000 only when asked. A negative time wraps through the
// unsigned result, and NaN gives 0.
TEST(TkrProtocol, TickCountLimitsOnlyWhenAsked) {
  struct Case {
    double t;
    bool limit;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {12000.0, true, 300000000u},   // limited to 10000: 0x11E1A300
      {12000.0, false, 360000000u},  // as given: 0x15752A00
      {100.0, true, 3000000u},
      {0.99999, true, 29999u},  // cut toward zero
      {-1.0, true, std::uint32_t(-30000)},
      {std::nan(""), true, 0u},
      {1e300, false, std::uint32_t(std::uint64_t(std::int64_t(9.2e18)))},
  };
  for (const Case& c : cases) EXPECT_EQ(TickCount(c.t, c.limit), c.ticks) << c.t;
  // The information command applies the limit itself. Its tick count sits in bytes 6 to 9, highest
  // byte first.
  const auto limited = Bytes(MakeCommand(kCmdReadInfo, SensorParams{0, 0, {}, 12000.0}));
  EXPECT_EQ(std::vector<int>(limited.begin() + 6, limited.begin() + 10), (std::vector<int>{0x11, 0xE1, 0xA3, 0x00}));
  // The EEPROM command is given the unlimited count directly, with the two trailing values in
  // bytes 10 and 11.
  const auto eeprom = Bytes(MakeCommand(kCmdWriteEeprom, 0, 0, TickCount(12000.0, false), 0x12, 0x34));
  EXPECT_EQ(std::vector<int>(eeprom.begin() + 6, eeprom.end()), (std::vector<int>{0x15, 0x75, 0x2A, 0x00, 0x12, 0x34}));
}

TEST(TkrProtocol, ThreeAnswerDecodings) {
  // The same 16 bytes are read three ways. The count is in bytes 6 to 9, lowest byte first, and
  // the identifier is in bytes 10 and 11.
  const std::uint8_t answer[16] = {0xC8, 0x80, 0x02, 0xBC, 0x01, 0xF4, 0x2F, 0x75,
                                   0x00, 0x00, 0x34, 0x12, 0,    0,    0x85, 0x07};
  // The information answer takes bytes 14 and 15 whole for Type and Further.
  const SensorInfo info = DecodeInformationAnswer(answer);
  EXPECT_EQ(info.A, 700);
  EXPECT_EQ(info.B, 500);
  EXPECT_DOUBLE_EQ(info.T, 1.0);  // (29999 + 1) / 30000
  EXPECT_EQ(info.SensorId, 0x1234);
  EXPECT_EQ(info.Type, 0x85);
  EXPECT_EQ(info.Further, 0x07);

  SensorInfo before{};
  before.Unused[0] = 0x77;
  // The EEPROM answer splits byte 14 into its high nibble for Type and its low nibble for Further.
  // Fields the answer does not carry, such as Unused, come from `before`.
  const SensorInfo eeprom = DecodeWriteAnswer(answer, WriteKind::Eeprom, before);
  EXPECT_DOUBLE_EQ(eeprom.T, 0.0);  // integer quotient 29999 / 30000
  EXPECT_EQ(eeprom.SensorId, 0x1234);
  EXPECT_EQ(eeprom.Type, 0x8);
  EXPECT_EQ(eeprom.Further, 0x5);
  EXPECT_EQ(eeprom.Unused[0], 0x77);
  const SensorInfo serial = DecodeWriteAnswer(answer, WriteKind::SerialNo, before);
  // The serial answer reads the identifier highest byte first, so the same bytes give 0x3412.
  EXPECT_EQ(serial.SensorId, 0x3412);

  // The write answers' count is signed: -60000 gives -2.
  const std::uint8_t negative[16] = {0, 0, 0, 0, 0, 0, 0xA0, 0x15, 0xFF, 0xFF};
  EXPECT_DOUBLE_EQ(DecodeWriteAnswer(negative, WriteKind::Eeprom, before).T, -2.0);
}

TEST(TkrProtocol, CorrectionSubtractsAndClampsInsideTheSamples) {
  const FrameGeometry& g = kSmallFrame;
  std::vector<std::uint8_t> first(g.CorrectedBytes, 0), second(g.CorrectedBytes, 0);
  auto put = [](std::vector<std::uint8_t>& f, std::size_t at, unsigned v) {
    f[at] = std::uint8_t(v);
    f[at + 1] = std::uint8_t(v >> 8);
  };
  // Pixels are subtracted as 16-bit little-endian samples starting at offset 14. A result below
  // zero is clamped to 0.
  put(first, 14, 1000), put(second, 14, 1200);    // second larger: 0
  put(first, 16, 1200), put(second, 16, 1000);    // 200
  const std::size_t last = g.CorrectedBytes - 4;  // the last sample
  put(first, last, 5000), put(second, last, 1);
  // The header and the tail are left alone.
  first[13] = 9, second[13] = 10;
  first[g.CorrectedBytes - 2] = 9, second[g.CorrectedBytes - 2] = 10;
  // The result replaces `first`, and `second` is only read.
  CorrectFrame(first.data(), second.data(), g);
  EXPECT_EQ(Le16(&first[14]), 0);
  EXPECT_EQ(Le16(&first[16]), 200);
  EXPECT_EQ(Le16(&first[last]), 4999);
  EXPECT_EQ(first[13], 9);
  EXPECT_EQ(first[g.CorrectedBytes - 2], 9);
}

TEST(TkrProtocol, TrigPdSampleCounts) {
  // 0.04 seconds gives 83 samples, the part below one being dropped. This is the count the library
  // test relies on.
  EXPECT_EQ(TrigPdSampleCount(1.0), 2092);
  EXPECT_EQ(TrigPdSampleCount(0.0), 0);
  // Negative, NaN and huge durations all come back negative, so a caller can refuse them by the
  // sign.
  EXPECT_LT(TrigPdSampleCount(-0.5), 0);
  EXPECT_LT(TrigPdSampleCount(std::nan("")), 0);
  EXPECT_LT(TrigPdSampleCount(1e12), 0);
}

TEST(TkrProtocol, FrameSizesMatchTheirPixelDimensions) {
  EXPECT_EQ(kSmallFrame.ReadBytes, 3020000u);
  EXPECT_EQ(kLargeFrame.ReadBytes, 4450000u);
  EXPECT_EQ(kSmallFrame.SampleEnd(), 3012013u);
  EXPECT_EQ(kLargeFrame.SampleEnd(), 4435613u);
  // A height of 1600 divides the two frame kinds.
  EXPECT_GT(kLargeFrame.Height, 1600);
  EXPECT_LE(kSmallFrame.Height, 1600);
}

TEST(TkrProtocol, ResultsHaveNames) {
  const struct {
    std::int32_t result;
    const char* name;
  } cases[] = {{kOk, "Ok"},
               {kIncomplete, "Incomplete"},
               {kInvalidHandle, "InvalidHandle"},
               {kNoMemory, "NoMemory"},
               {kTimeout, "Timeout"},
               {kInvalidParameter, "InvalidParameter"},
               {kDummyFrame, "DummyFrame"},
               {31, "SystemError"},  // a system code passed through
               {-1, "SystemError"}};
  // Any code without a name of its own, positive or negative, is reported as a system error.
  for (const auto& c : cases) EXPECT_STREQ(ResultName(c.result), c.name) << c.result;
}

}  // namespace
}  // namespace tkr
