#pragma once
// The setup dialog's rules in plain C++: which list entries stand for which settings, the
// checks of the advanced sensor settings, the confirmation after calibration files were added,
// and how the dialog's values go into PluginSettings when it is closed with OK.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/config/settings.h"

namespace qx::config {

// The three sensor parameters the advanced sensor settings edit.
struct SensorParameters {
  std::int32_t IncidentThreshold = 440;
  std::int32_t EndThreshold = 437;
  std::int32_t IntegrationTime = 500;
};
inline constexpr SensorParameters kDefaultSensorParameters{};

// cboBits: index 1 is 12 bits, 2 is 16 bits, anything else 8 bits.
int BitsIndexOf(std::int16_t bitDepth);
std::int16_t BitDepthOfIndex(int index);

// cboColor: the stored corner colour as a list index; -1 (no selection) for a value the list
// does not have, which OK then leaves as it is.
int CornerColorIndexOf(std::int32_t cornerColor);

// A number as the sensor settings accept it: optional spaces, an optional sign, digits with an
// optional decimal fraction; rounded to the nearest integer. Nothing for any other text and for
// a number beyond 32 bits.
std::optional<std::int32_t> NumericInput(const std::string& text);

// What closing the sensor parameter dialog leads to.
enum class SensorDialogOutcome {
  Cancelled,   // nothing changes
  Defaults,    // the defaults are taken; the dialog opens again to show them
  Stored,      // the three numbers are taken
  NotNumeric,  // a text that is no number, or a number outside its range (sensor_limits.h):
               // "Only numeric values are allowed!"; the dialog opens again, nothing changed
};
inline constexpr const char* kOnlyNumericMessage = "Only numeric values are allowed!";

SensorDialogOutcome ApplySensorDialog(bool ok, bool defaultsChecked, const std::string& incident,
                                      const std::string& end, const std::string& integration, SensorParameters& values);

// How many names the confirmation lists before it ends with "...".
inline constexpr std::size_t kListedCalibrationFiles = 10;

// The file name of a path ("C:\a\SN1.CAL" -> "SN1.CAL").
std::string FileNameOf(const std::string& path);

// The texts of the message after calibration files were picked (texts 3075, 3076, 3077).
struct CalibrationCopyTexts {
  std::string Copied;      // "The calibration files were copied to the folder"
  std::string NotCopied;   // "These calibration files could not be copied:"
  std::string NoneCopied;  // "No calibration file was copied to the folder"
};

struct CalibrationCopyMessage {
  std::string Text;      // empty: nothing was picked, no message
  bool Success = false;  // every picked file was copied: an information, else a warning
};

// The message after the picked calibration files were copied into `dataFolder`: `copied` holds
// the paths that were copied, `failed` those that were not. Every file copied: text 3075, CR LF,
// the folder, two CR LF, the names. Some failed: the same, then CR LF, text 3076, CR LF and the
// names that failed. None copied: text 3077, CR LF, the folder, two CR LF, text 3076, CR LF and
// the names. Each list gives its first ten names, each followed by CR LF, and "..." once when
// there are more.
CalibrationCopyMessage CalibrationCopyReport(const CalibrationCopyTexts& texts, const std::string& dataFolder,
                                             const std::vector<std::string>& copied,
                                             const std::vector<std::string>& failed);

// What the dialog shows and edits of the settings.
struct SetupValues {
  int CornerColorIndex = 0;  // -1: no selection
  int BitsIndex = 0;
  SensorParameters Sensor;
  std::int16_t Verbose = 0;
  std::int16_t Visible = 0;
  std::int16_t AutoStart = 0;
  bool SavePreview = true;
  bool Enhance = true;
  bool DebugLog = false;
};

SetupValues SetupValuesFrom(const PluginSettingsRecord& s);

// The OK path: copies `v` into `s` (AutoStart always 0; a corner colour without a selection
// keeps the stored one). True when Visible changed.
bool ApplySetupValues(const SetupValues& v, PluginSettingsRecord& s);

}  // namespace qx::config
