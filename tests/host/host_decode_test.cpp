/*
 * Checks the reference host's record decoding and the controller's record builders by filling
 * records with the plug-in's own functions, taking their raw bytes and decoding them back into
 * named fields and printed lines. The decoder must refuse short, empty or self-contradicting
 * buffers for every command code without reading past them. The sensor-information cases cover
 * lookup by requested number, the simulated marker and the manufacturer text. Long texts must be
 * cut to fit fixed fields with a terminating zero, and script steps, command codes, numbers and
 * hex strings must parse or be refused whole.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "plugin/controller/info_records.h"
#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/records.h"
#include "tools/qxhost/record_decode.h"
#include "tools/qxhost/script_step.h"

namespace qx::host {
namespace {

// Gives the record's object bytes, padding included, so the decoder sees exactly the layout the
// sender's struct has.
template <typename T>
std::vector<std::uint8_t> Bytes(const T& rec) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
  return std::vector<std::uint8_t>(p, p + sizeof rec);
}

TEST(RecordDecode, DecodesEachRecordKind) {
  InformationRecord info;
  FillInformationRecord(info, "QRT4400X Plugin", {1, 2, 3}, "C:\\Q\\Plugins\\QRT4400XPlugin.exe");
  auto d = DecodeRecord(cmd::GetInformation, Bytes(info));
  EXPECT_TRUE(d.Valid);
  // The version {1, 2, 3} is rendered into the description as "1.2(.3)".
  EXPECT_EQ(d.Field("description"), "QRT4400X Plugin ver: 1.2(.3)");
  // Quoted texts in the machine line have each backslash doubled, and size reports the record's
  // byte length.
  EXPECT_EQ(MachineLine(cmd::GetInformation, d),
            "RECV code=4 kind=info valid=1 description=\"QRT4400X Plugin ver: 1.2(.3)\" f1=1 f2=16 "
            "path=\"C:\\\\Q\\\\Plugins\\\\QRT4400XPlugin.exe\" reserved=0 size=336");

  auto ex = DecodeRecord(cmd::GetStatus, Bytes(MakeExStatusRecord(32, true, u"Ready for exposure!")));
  EXPECT_EQ(ex.Kind, "exstatus");
  EXPECT_EQ(ex.Field("text"), "Ready for exposure!");
  EXPECT_EQ(ex.Field("dlg"), "1");
  // Status code 32 is named Busy, and the set dialog flag adds "[setup dialog open]".
  EXPECT_EQ(ReadableLine(cmd::GetStatus, ex),
            "<- GetStatus(6) exstatus: Busy (32) [setup dialog open] \"Ready for exposure!\"");
}

TEST(RecordDecode, WrongSizesAreMarkedAndNeverOverread) {
  const std::vector<std::uint8_t> tiny = {12, 0};
  // Both a two-byte buffer and an empty one must be refused for each known code and for the
  // unknown code 99.
  for (std::int32_t code :
       {cmd::GetStatus, cmd::GetInformation, cmd::GetCapabilities, cmd::GetSensorCount, cmd::GetSensorInformation,
        cmd::ActiveSecondsLeft, cmd::GetSettings, cmd::ImageCaptured, cmd::ImageCapturedEx, 99}) {
    EXPECT_FALSE(DecodeRecord(code, tiny).Valid) << code;
    EXPECT_FALSE(DecodeRecord(code, {}).Valid) << code;
  }
  // Here the length is right, but the size field inside disagrees with it.
  StatusRecord lying;
  lying.cbSize = 99;  // first field must equal the message size
  EXPECT_FALSE(DecodeRecord(cmd::GetStatus, Bytes(lying)).Valid);
}

TEST(RecordDecode, ImageHeaderAndData) {
  ImageCapturedRecord rec;
  rec.ImageID = 1;
  rec.Width = 4;
  rec.Height = 2;
  rec.Kind = 0x8002;
  rec.DataSize = 8;
  // cbSize is the 312-byte header plus 8 data bytes, and the vector is padded with filler to those
  // 320 bytes so data_received reports 8; Kind 0x8002 prints in decimal as 32770.
  rec.cbSize = 312 + 8;
  auto bytes = Bytes(rec);
  bytes.resize(320, 0xAB);
  auto d = DecodeRecord(cmd::ImageCaptured, bytes);
  EXPECT_TRUE(d.Valid);
  EXPECT_EQ(d.Field("data_received"), "8");
  EXPECT_EQ(d.Field("form"), "32770");
}

// Requests 0 and 2 give the first and second entries, 7 and -3 leave both texts empty, and the
// flag is set for any non-zero request, even -3.
TEST(ControllerRecords, SensorInformationLookup) {
  const std::vector<SensorDescription> two = {{"Q44004", "Size 1", "A1"}, {"Q44005", "Size 2", "B2"}};
  const struct {
    std::int32_t requested;
    std::vector<SensorDescription> sensors;
    bool simulated;
    const char* description;
    const char* ident;
    Bool16 flag;
  } cases[] = {
      {0, {}, false, "No sensors attached!", "- / -", kFalse16},
      {1, {}, false, "No sensors attached!", "- / -", kTrue16},
      {0, two, false, "Q44004 Size 1 A1", "Size 1 / A1", kFalse16},
      {2, two, false, "Q44005 Size 2 B2", "Size 2 / B2", kTrue16},
      {7, two, false, "", "", kTrue16},
      {-3, two, false, "", "", kTrue16},
      // A simulated sensor says so; where no sensor is described there is nothing to mark.
      {2, two, true, "Q44005 Size 2 B2 SIMULATED", "Size 2 / B2 SIMULATED", kTrue16},
      {1, {}, true, "No sensors attached!", "- / -", kTrue16},
      {7, two, true, "", "", kTrue16},
  };
  // With the model "QRT4400X" the manufacturer is the fixed text checked below, whatever the
  // request.
  for (const auto& c : cases) {
    SensorInformationRecord rec;
    FillSensorInformationRecord(rec, c.requested, c.sensors, "QRT4400X", c.simulated);
    EXPECT_EQ(rec.SensorNo, c.requested);
    EXPECT_EQ(ReadAnsiField(rec.Description), c.description) << c.requested;
    EXPECT_EQ(ReadAnsiField(rec.Identification), c.ident) << c.requested;
    EXPECT_EQ(rec.RequestedNonZero, c.flag);
    EXPECT_EQ(ReadAnsiField(rec.Manufacturer), "Tenkura");
    EXPECT_EQ(rec.Field1, 1);
    EXPECT_EQ(rec.Field4, 1);
  }
  // A different model name is written as the manufacturer just as given.
  SensorInformationRecord rec;
  FillSensorInformationRecord(rec, 1, {}, "ACME XRAY", false);
  EXPECT_EQ(ReadAnsiField(rec.Manufacturer), "ACME XRAY");
}

TEST(ControllerRecords, ModelNameAndLongTexts) {
  // The word plugin is dropped in any letter case, along with surrounding spaces, and the rest is
  // upper-cased: " plugin Acme PlugIn " gives "ACME".
  EXPECT_EQ(OemModelName("QRT4400X Plugin"), "QRT4400X");
  EXPECT_EQ(OemModelName(" plugin Acme PlugIn "), "ACME");
  InformationRecord info;
  // The 100-character description ends with a zero at index 63, and the 300-character path keeps
  // 255 characters before its zero.
  FillInformationRecord(info, std::string(100, 'N'), {1, 0, 0}, std::string(300, 'p'));
  EXPECT_EQ(info.Description[63], 0);  // cut, with its terminating zero
  EXPECT_EQ(info.ProgramPath[255], 0);
  EXPECT_EQ(ReadAnsiField(info.ProgramPath).size(), 255u);

  // A simulated sensor's texts keep their marker however long the serial number is.
  SensorInformationRecord rec;
  // A 100-digit serial is shortened so that both texts stay at 63 characters and still end in "
  // SIMULATED".
  FillSensorInformationRecord(rec, 1, {{"0", "Q44004", std::string(100, '7')}}, "QRT4400X", true);
  for (const std::string& text : {ReadAnsiField(rec.Description), ReadAnsiField(rec.Identification)}) {
    EXPECT_EQ(text.size(), 63u) << text;
    EXPECT_EQ(text.substr(text.size() - 10), " SIMULATED") << text;
  }
}

TEST(ScriptStep, ParsesSteps) {
  // Leading spaces and the trailing CRLF are trimmed; Rest keeps everything after the verb, and
  // Args splits it at spaces.
  auto s = ParseStep("  settings LAN:English now\r\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Verb, "settings");
  EXPECT_EQ(s->Rest, "LAN:English now");
  EXPECT_EQ(s->Args.size(), 2u);
  EXPECT_TRUE(KnownVerb("expect-exit"));
  EXPECT_FALSE(KnownVerb("frobnicate"));
  EXPECT_FALSE(ParseStep("# comment"));
  EXPECT_FALSE(ParseStep("   "));
  // Codes are taken by name or as hex, so "0x1f" is 31; "12x" fails as a whole rather than
  // yielding 12.
  EXPECT_EQ(ParseCommandCode("GetStatus"), std::optional<std::int32_t>(6));
  EXPECT_EQ(ParseCommandCode("0x1f"), std::optional<std::int32_t>(31));
  EXPECT_FALSE(ParseCommandCode("GetNothing"));
  EXPECT_FALSE(ParseNumber("12x"));
  EXPECT_EQ(ParseHex("0a ff"), (std::optional<std::vector<std::uint8_t>>({0x0a, 0xff})));
  // Hex needs whole pairs of digits, so the odd count in "abc" fails, as do the non-hex letters in
  // "zz".
  EXPECT_FALSE(ParseHex("abc"));
  EXPECT_FALSE(ParseHex("zz"));
}

}  // namespace
}  // namespace qx::host
