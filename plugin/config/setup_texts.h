#pragma once
// The numbered texts of the setup dialog and of the dialogs it opens, and the translated texts
// the enhancement settings dialog is given.
#include <cstdint>
#include <vector>

#include "outside/enhance/settings_form.h"
#include "plugin/config/language.h"

namespace qx::config {

namespace setup_text {
// Tags of the dialog and its controls.
constexpr std::int32_t Title = 3000;
constexpr std::int32_t Help = 3021;
constexpr std::int32_t ImageOptions = 3046;
constexpr std::int32_t ImportImages = 3070;  // BrowseButton1: caption and tool tip
constexpr std::int32_t EnhanceOptions = 3060;
constexpr std::int32_t ApplyEnhance = 3005;
// chksavePreview has a number of its own: 3007 is the first corner colour, and one number
// cannot name both (the check box would read "Black").
constexpr std::int32_t SavePreview = 3003;
constexpr std::int32_t CornerColor = 3011;
constexpr std::int32_t BitDepth = 3006;
constexpr std::int32_t SensorOptions = 3040;
constexpr std::int32_t AdvancedSensor = 3084;
constexpr std::int32_t AddCalibration = 3080;  // BrowseButton2: caption and tool tip
constexpr std::int32_t DetectedSensors = 3050;
constexpr std::int32_t PluginOptions = 3010;
constexpr std::int32_t DebugLog = 3022;
constexpr std::int32_t WindowVisible = 3020;
constexpr std::int32_t About = 3120;
constexpr std::int32_t Cancel = 3140;
constexpr std::int32_t Ok = 3130;
// Looked up by the code.
constexpr std::int32_t ColorBlack = 3007;
constexpr std::int32_t ColorGrey = 3008;
constexpr std::int32_t ColorUnchanged = 3009;
constexpr std::int32_t Bits8 = 3042;
constexpr std::int32_t Bits12 = 3044;
constexpr std::int32_t Bits16 = 3045;
constexpr std::int32_t CalibrationCopied = 3075;
constexpr std::int32_t CalibrationNotCopied = 3076;
constexpr std::int32_t CalibrationNoneCopied = 3077;
constexpr std::int32_t RawImages = 3081;
constexpr std::int32_t CalibrationFiles = 3082;
// The enhancement settings dialog: its defaults button, its range message ("%1" label, "%2"
// lowest, "%3" highest value) and one label per parameter at EnhanceLabelBase + number.
constexpr std::int32_t EnhanceDefaults = 3301;
constexpr std::int32_t EnhanceRangeError = 3302;
constexpr std::int32_t EnhanceLabelBase = 3310;
}  // namespace setup_text

// The tags of the setup dialog's buttons and check boxes, whose tool tips are the tag followed
// by the digit 1.
std::vector<std::int32_t> SetupToolTipTags();
// Every number the setup dialog and the dialogs it opens carry or look up (tool tips aside).
std::vector<std::int32_t> SetupTextIds();

// The enhancement settings dialog's texts in the current language (a text the table lacks
// keeps the dialog's English one).
enhance::SettingsTexts EnhanceSettingsTexts(const LanguageTable& table);

}  // namespace qx::config
