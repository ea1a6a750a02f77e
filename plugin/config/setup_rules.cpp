/*
 * Holds the setup dialog's rules without any window code: list indexes to and from stored values,
 * parsing and range checks of the sensor parameters, the text of the calibration-copy message, and
 * the copying of settings in both directions. SetupValuesFrom fills the dialog when it opens, and
 * ApplySetupValues takes its values back after OK. BitDepth and CornerColor go through the index
 * functions both ways, so an unknown stored value shows as the first entry or as no selection.
 */
#include "plugin/config/setup_rules.h"

#include <cmath>
#include <limits>

#include "plugin/config/sensor_limits.h"

namespace qx::config {

// 12 gives 1 and 16 gives 2; any other depth, a stored 10 for instance, gives index 0, which
// BitDepthOfIndex turns into 8.
int BitsIndexOf(std::int16_t bitDepth) { return bitDepth == 12 ? 1 : bitDepth == 16 ? 2 : 0; }

std::int16_t BitDepthOfIndex(int index) { return index == 1 ? 12 : index == 2 ? 16 : 8; }

// Only 0, 1 and 2 are list entries; a stored 5 gives -1, so ApplySetupValues keeps the 5.
int CornerColorIndexOf(std::int32_t cornerColor) { return cornerColor >= 0 && cornerColor <= 2 ? cornerColor : -1; }

std::optional<std::int32_t> NumericInput(const std::string& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  const bool negative = i < n && text[i] == '-';
  if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
  double value = 0;
  bool digits = false;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    // Digits past 1e12 are still accepted but no longer added, so the value stops growing; any
    // such value lies beyond the 32-bit range and is rejected below.
    if (value < 1e12) value = value * 10 + (text[i] - '0');
  }
  if (i < n && text[i] == '.') {
    double scale = 0.1;
    // The scale drops by ten per digit, so "12.34" gives 12 + 0.3 + 0.04.
    for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      digits = true;
      value += (text[i] - '0') * scale;
    }
  }
  while (i < n && text[i] == ' ') ++i;
  // Any text left after the number rejects the whole input, so "12a", "" and "." give nothing. "
  // -7.5 " gives -8, because nearbyint in the default rounding mode rounds halves to even; 2.5
  // therefore gives 2.
  if (!digits || i != n) return std::nullopt;
  value = std::nearbyint(negative ? -value : value);
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

SensorDialogOutcome ApplySensorDialog(bool ok, bool defaultsChecked, const std::string& incident,
                                      const std::string& end, const std::string& integration,
                                      SensorParameters& values) {
  if (!ok) return SensorDialogOutcome::Cancelled;
  if (defaultsChecked) {
    values = kDefaultSensorParameters;
    return SensorDialogOutcome::Defaults;
  }
  const auto a = NumericInput(incident);
  const auto b = NumericInput(end);
  const auto c = NumericInput(integration);
  // A text that is not a number and numbers out of range lead to the same outcome; `values` is
  // left untouched in both cases.
  if (!a || !b || !c || !SensorParametersInRange(*a, *b, *c)) return SensorDialogOutcome::NotNumeric;
  values = {*a, *b, *c};
  return SensorDialogOutcome::Stored;
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string NameList(const std::vector<std::string>& paths) {
  std::string names;
  // Every listed name ends with CR LF; for 12 paths the first 10 names are listed, then "..." with
  // no line end.
  for (std::size_t i = 0; i < paths.size() && i < kListedCalibrationFiles; ++i) names += FileNameOf(paths[i]) + "\r\n";
  if (paths.size() > kListedCalibrationFiles) names += "...";
  return names;
}

}  // namespace

CalibrationCopyMessage CalibrationCopyReport(const CalibrationCopyTexts& texts, const std::string& dataFolder,
                                             const std::vector<std::string>& copied,
                                             const std::vector<std::string>& failed) {
  CalibrationCopyMessage m;
  // When nothing was picked, Text stays empty and Success false, which means no message.
  if (copied.empty() && failed.empty()) return m;
  m.Success = failed.empty();
  if (copied.empty()) {
    m.Text = texts.NoneCopied + "\r\n" + dataFolder + "\r\n\r\n" + texts.NotCopied + "\r\n" + NameList(failed);
    return m;
  }
  m.Text = texts.Copied + "\r\n" + dataFolder + "\r\n\r\n" + NameList(copied);
  if (!failed.empty()) {
    // After a cut list the "..." needs its own line end before the next text.
    if (copied.size() > kListedCalibrationFiles) m.Text += "\r\n";
    m.Text += "\r\n" + texts.NotCopied + "\r\n" + NameList(failed);
  }
  return m;
}

SetupValues SetupValuesFrom(const PluginSettingsRecord& s) {
  SetupValues v;
  v.CornerColorIndex = CornerColorIndexOf(s.CornerColor);
  v.BitsIndex = BitsIndexOf(s.BitDepth);
  v.Sensor = {s.IncidentThreshold, s.EndThreshold, s.IntegrationTime};
  v.Verbose = s.Verbose;
  v.Visible = s.Visible;
  v.AutoStart = s.AutoStart;
  v.SavePreview = s.SavePreview;
  v.Enhance = s.Enhance;
  v.DebugLog = s.DebugLog;
  return v;
}

bool ApplySetupValues(const SetupValues& v, PluginSettingsRecord& s) {
  if (v.CornerColorIndex >= 0) s.CornerColor = v.CornerColorIndex;
  s.EndThreshold = v.Sensor.EndThreshold;
  s.IntegrationTime = v.Sensor.IntegrationTime;
  s.IncidentThreshold = v.Sensor.IncidentThreshold;
  s.BitDepth = BitDepthOfIndex(v.BitsIndex);
  if (s.Verbose != v.Verbose) s.Verbose = v.Verbose;
  // Visible is compared before it is overwritten, so the return value reports the change to the
  // caller.
  const bool visibleChanged = s.Visible != v.Visible;
  if (visibleChanged) s.Visible = v.Visible;
  s.AutoStart = 0;
  s.SavePreview = v.SavePreview;
  s.Enhance = v.Enhance;
  s.DebugLog = v.DebugLog;
  return visibleChanged;
}

}  // namespace qx::config
