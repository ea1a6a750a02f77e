// The setup dialog's rules: list indexes, the sensor settings' checks, the calibration
// confirmation, the OK path into PluginSettings, and the texts it takes from the language.
#include <gtest/gtest.h>

#include <sstream>

#include "plugin/config/setup_rules.h"
#include "plugin/config/setup_texts.h"

namespace qx::config {
namespace {

// BitsIndexOf maps 8, 12 and 16 to the combo positions 0, 1 and 2, and a depth outside the list
// (10 here) falls back to position 0. BitDepthOfIndex goes the other way, and a missing selection
// (-1) gives 8. CornerColorIndexOf keeps 2 as 2, but 3 and -7 give -1, the index of an empty
// selection.
TEST(SetupRules, BitDepthAndCornerColorIndexes) {
  EXPECT_EQ(BitsIndexOf(8), 0);
  EXPECT_EQ(BitsIndexOf(12), 1);
  EXPECT_EQ(BitsIndexOf(16), 2);
  EXPECT_EQ(BitsIndexOf(10), 0);
  EXPECT_EQ(BitDepthOfIndex(0), 8);
  EXPECT_EQ(BitDepthOfIndex(1), 12);
  EXPECT_EQ(BitDepthOfIndex(2), 16);
  EXPECT_EQ(BitDepthOfIndex(-1), 8);  // nothing selected
  EXPECT_EQ(CornerColorIndexOf(2), 2);
  EXPECT_EQ(CornerColorIndexOf(3), -1);
  EXPECT_EQ(CornerColorIndexOf(-7), -1);
}

// Each row pairs an input text with its expected result. The accepted rows show that surrounding
// spaces and a leading sign are allowed and that decimals become whole numbers ("499.5" gives 500,
// "0.4" and ".5" give 0). The rejected rows are empty text, letters, inner spaces, a lone sign,
// exponent notation, and values too large for int32.
TEST(SetupRules, NumericInput) {
  struct Case {
    const char* Text;
    std::optional<std::int32_t> Value;
  };
  // 9999999999 is above the int32 maximum of 2147483647, so it is refused instead of wrapping.
  const Case cases[] = {{"440", 440},
                        {" 437 ", 437},
                        {"-12", -12},
                        {"+5", 5},
                        {"499.5", 500},
                        {"0.4", 0},
                        {".5", 0},
                        {"", std::nullopt},
                        {"abc", std::nullopt},
                        {"12a", std::nullopt},
                        {"1 2", std::nullopt},
                        {"-", std::nullopt},
                        {"9999999999", std::nullopt},
                        {"1e3", std::nullopt}};
  // Streaming the text names the failing row, because the loop otherwise reports every failure at
  // the same line.
  for (const Case& c : cases) EXPECT_EQ(NumericInput(c.Text), c.Value) << c.Text;
}

// A first flag of false gives Cancelled even though the second (defaults) flag is set. Cancelled
// and NotNumeric both leave v as it was, so 100 and 200 survive the first two calls.
TEST(SetupRules, SensorDialogOutcomes) {
  SensorParameters v{100, 200, 300};
  EXPECT_EQ(ApplySensorDialog(false, true, "1", "2", "3", v), SensorDialogOutcome::Cancelled);
  EXPECT_EQ(v.IncidentThreshold, 100);
  EXPECT_EQ(ApplySensorDialog(true, false, "1", "x", "3", v), SensorDialogOutcome::NotNumeric);
  EXPECT_EQ(v.EndThreshold, 200);
  // "2.6" is rounded through the same parsing as NumericInput, so EndThreshold becomes 3.
  EXPECT_EQ(ApplySensorDialog(true, false, "1", "2.6", "3", v), SensorDialogOutcome::Stored);
  EXPECT_EQ(v.IncidentThreshold, 1);
  EXPECT_EQ(v.EndThreshold, 3);
  EXPECT_EQ(v.IntegrationTime, 3);
  // Defaults win over whatever the fields hold.
  EXPECT_EQ(ApplySensorDialog(true, true, "junk", "", "", v), SensorDialogOutcome::Defaults);
  EXPECT_EQ(v.IncidentThreshold, 440);
  EXPECT_EQ(v.EndThreshold, 437);
  EXPECT_EQ(v.IntegrationTime, 500);
}

// From these rows, both thresholds accept 1..65535 and the integration time accepts 1..10000. A
// value outside its range is reported as NotNumeric, not as a separate outcome. "0.4" rounds to 0
// and so fails the lower bound.
TEST(SetupRules, SensorValuesOutsideTheirRangesAreRefused) {
  const struct {
    const char* incident;
    const char* end;
    const char* integration;
    SensorDialogOutcome outcome;
  } cases[] = {
      {"1", "1", "1", SensorDialogOutcome::Stored},
      {"65535", "65535", "10000", SensorDialogOutcome::Stored},
      {"700", "500", "100", SensorDialogOutcome::Stored},
      {"0", "437", "500", SensorDialogOutcome::NotNumeric},
      {"-440", "437", "500", SensorDialogOutcome::NotNumeric},
      {"65536", "437", "500", SensorDialogOutcome::NotNumeric},
      {"440", "0", "500", SensorDialogOutcome::NotNumeric},
      {"440", "0.4", "500", SensorDialogOutcome::NotNumeric},
      {"440", "65536", "500", SensorDialogOutcome::NotNumeric},
      {"440", "437", "0", SensorDialogOutcome::NotNumeric},
      {"440", "437", "10001", SensorDialogOutcome::NotNumeric},
  };
  for (const auto& c : cases) {
    // A fresh v for each row keeps one Stored row from changing the starting values of the next.
    SensorParameters v{100, 200, 300};
    EXPECT_EQ(ApplySensorDialog(true, false, c.incident, c.end, c.integration, v), c.outcome)
        << c.incident << " " << c.end << " " << c.integration;
    // A refused row must leave all three fields untouched, not only the field that failed.
    if (c.outcome != SensorDialogOutcome::Stored) {
      EXPECT_EQ(v.IncidentThreshold, 100);
      EXPECT_EQ(v.EndThreshold, 200);
      EXPECT_EQ(v.IntegrationTime, 300);
    }
  }
}

// CalibrationCopyReport writes a header line, the folder and a blank line, then one name per line,
// reduced to the file name. Each list stops after ten names and ends with "...". When files
// failed, a blank line and the "Not copied:" list follow. Success is true only when nothing failed
// and something was copied. With nothing picked, the text is empty and Success is false.
TEST(SetupRules, CalibrationMessageNamesWhatWasCopiedAndWhatNot) {
  const CalibrationCopyTexts texts{"Copied to", "Not copied:", "Nothing copied to"};
  const auto names = [](int from, int to) {
    std::vector<std::string> paths;
    for (int i = from; i <= to; ++i) paths.push_back("C:\\Users\\x\\Desktop\\SN" + std::to_string(i) + ".CAL");
    return paths;
  };
  const auto listed = [](int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "SN" + std::to_string(i) + ".CAL\r\n";
    return text;
  };
  // The folder is printed exactly as given, short-name form included.
  const std::string folder = "C:\\DATA\\QRT44~1";
  const struct {
    const char* what;
    std::vector<std::string> copied;
    std::vector<std::string> failed;
    bool success;
    std::string text;
  } cases[] = {
      {"all copied", names(1, 2), {}, true, "Copied to\r\n" + folder + "\r\n\r\n" + listed(1, 2)},
      {"twelve copied", names(1, 12), {}, true, "Copied to\r\n" + folder + "\r\n\r\n" + listed(1, 10) + "..."},
      {"some failed", names(1, 2), names(3, 3), false,
       "Copied to\r\n" + folder + "\r\n\r\n" + listed(1, 2) + "\r\nNot copied:\r\n" + listed(3, 3)},
      {"twelve copied, twelve failed", names(1, 12), names(13, 24), false,
       "Copied to\r\n" + folder + "\r\n\r\n" + listed(1, 10) + "...\r\n\r\nNot copied:\r\n" + listed(13, 22) + "..."},
      {"none copied",
       {},
       names(1, 2),
       false,
       "Nothing copied to\r\n" + folder + "\r\n\r\nNot copied:\r\n" + listed(1, 2)},
      {"nothing picked", {}, {}, false, ""},
  };
  for (const auto& c : cases) {
    const CalibrationCopyMessage m = CalibrationCopyReport(texts, folder, c.copied, c.failed);
    EXPECT_EQ(m.Text, c.text) << c.what;
    EXPECT_EQ(m.Success, c.success) << c.what;
    // The header is case-sensitive: "Nothing copied to" does not contain "Copied to". A report
    // with no copies therefore never starts with, or even contains, the copied header.
    if (!c.failed.empty()) EXPECT_EQ(m.Text.find("Copied to"), c.copied.empty() ? std::string::npos : 0) << c.what;
  }
  // A name with no folder comes back unchanged, and a forward slash separates folders as a
  // backslash does.
  EXPECT_EQ(FileNameOf("SN7.CAL"), "SN7.CAL");
  EXPECT_EQ(FileNameOf("a/b/SN1.CAL"), "SN1.CAL");
}

// Every SetupValues field reaches the record. BitsIndex 0 becomes BitDepth 8, and AutoStart is
// stored as 0 even though v asks for 1.
TEST(SetupRules, OkCopiesEveryValueAndForcesAutoStartOff) {
  PluginSettingsRecord s;
  s.Visible = 0;
  s.AutoStart = 1;
  // SetupValuesFrom seeds v from the record, so a field not set below would keep its stored value.
  SetupValues v = SetupValuesFrom(s);
  v.CornerColorIndex = 2;
  v.BitsIndex = 0;
  v.Sensor = {1, 2, 3};
  v.Verbose = 1;
  v.Visible = 1;
  v.AutoStart = 1;
  v.SavePreview = false;
  v.Enhance = false;
  v.DebugLog = true;
  // The result is true here because Visible goes from 0 to 1.
  EXPECT_TRUE(ApplySetupValues(v, s));
  EXPECT_EQ(s.CornerColor, 2);
  EXPECT_EQ(s.BitDepth, 8);
  EXPECT_EQ(s.IncidentThreshold, 1);
  EXPECT_EQ(s.EndThreshold, 2);
  EXPECT_EQ(s.IntegrationTime, 3);
  EXPECT_EQ(s.Verbose, 1);
  EXPECT_EQ(s.Visible, 1);
  EXPECT_EQ(s.AutoStart, 0);
  EXPECT_FALSE(s.SavePreview);
  EXPECT_FALSE(s.Enhance);
  EXPECT_TRUE(s.DebugLog);
  EXPECT_FALSE(ApplySetupValues(v, s));  // Visible unchanged this time
}

// Stored colour 7 has no list index, so the form shows -1. Applying -1 keeps 7, and only an
// explicit pick (index 1) replaces it.
TEST(SetupRules, AStoredCornerColorOutsideTheListIsKeptUnlessOneIsPicked) {
  PluginSettingsRecord s;
  s.CornerColor = 7;
  SetupValues v = SetupValuesFrom(s);
  EXPECT_EQ(v.CornerColorIndex, -1);
  ApplySetupValues(v, s);
  EXPECT_EQ(s.CornerColor, 7);
  v.CornerColorIndex = 1;
  ApplySetupValues(v, s);
  EXPECT_EQ(s.CornerColor, 1);
}

TEST(SetupTexts, EnhancementDialogTextsComeFromTheLanguage) {
  LanguageTable t;
  // The opener hands Load a stream of "number text" lines in place of a language file on disk.
  const auto open = [](const std::string&) -> std::unique_ptr<std::istream> {
    return std::make_unique<std::istringstream>("3130 Gut\n3301 Standard\n3302 %1 von %2 bis %3\n3313 Schärfe\n");
  };
  // Load reports success as nullopt; any returned value would be an error message.
  ASSERT_EQ(t.Load("P", "German", open), std::nullopt);
  const enhance::SettingsTexts texts = EnhanceSettingsTexts(t);
  EXPECT_EQ(texts.Ok, "Gut");
  // The table has no Cancel entry, so the field keeps the dialog's built-in text.
  EXPECT_EQ(texts.Cancel, "Cancel");  // missing: the dialog's own
  EXPECT_EQ(texts.Defaults, "Standard");
  EXPECT_EQ(texts.Label(enhance::param::SharpenPercent), "Schärfe");
  EXPECT_EQ(texts.Label(enhance::param::Contrast), enhance::DefaultLabel(enhance::param::Contrast));
  // FormatText replaces %1, %2 and %3 in order with the given values.
  EXPECT_EQ(enhance::FormatText(texts.RangeError, {"Schärfe", "0", "400"}), "Schärfe von 0 bis 400");
  // Every number is distinct: one text cannot serve two controls.
  std::vector<std::int32_t> ids = SetupTextIds();
  // After sorting, any duplicate ids sit side by side, so adjacent_find returning end proves that
  // all ids differ.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

}  // namespace
}  // namespace qx::config
