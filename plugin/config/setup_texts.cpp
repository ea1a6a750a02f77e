/*
 * Builds the number lists the setup dialog needs for its tool tips and translations, and the
 * enhancement dialog's texts from a LanguageTable. Parameter labels are numbered EnhanceLabelBase
 * plus each parameter's number in enhance::ParameterTable. SetupTextIds and EnhanceSettingsTexts
 * both walk that same table, so the ids that are listed and the labels that are looked up stay in
 * step when parameters are added.
 */
#include "plugin/config/setup_texts.h"

namespace qx::config {

std::vector<std::int32_t> SetupToolTipTags() {
  using namespace setup_text;
  // Only buttons and check boxes are listed here; captions such as Title and the list entries
  // carry no tool tip.
  return {Help, EnhanceOptions, ApplyEnhance, SavePreview, AdvancedSensor, DebugLog, WindowVisible, About, Cancel, Ok};
}

std::vector<std::int32_t> SetupTextIds() {
  using namespace setup_text;
  std::vector<std::int32_t> ids = {Title,
                                   Help,
                                   ImageOptions,
                                   ImportImages,
                                   EnhanceOptions,
                                   ApplyEnhance,
                                   SavePreview,
                                   CornerColor,
                                   BitDepth,
                                   SensorOptions,
                                   AdvancedSensor,
                                   AddCalibration,
                                   DetectedSensors,
                                   PluginOptions,
                                   DebugLog,
                                   WindowVisible,
                                   About,
                                   Cancel,
                                   Ok,
                                   ColorBlack,
                                   ColorGrey,
                                   ColorUnchanged,
                                   Bits8,
                                   Bits12,
                                   Bits16,
                                   CalibrationCopied,
                                   CalibrationNotCopied,
                                   CalibrationNoneCopied,
                                   RawImages,
                                   CalibrationFiles,
                                   EnhanceDefaults,
                                   EnhanceRangeError};
  // There is one label id per parameter, so a parameter numbered 4 adds 3314.
  for (const auto& p : enhance::ParameterTable()) ids.push_back(EnhanceLabelBase + p.Number);
  return ids;
}

enhance::SettingsTexts EnhanceSettingsTexts(const LanguageTable& table) {
  enhance::SettingsTexts texts;
  // An empty text counts as missing, so the dialog keeps its English default instead of showing a
  // blank caption.
  const auto take = [&](std::int32_t id, std::string& into) {
    std::string text = table.GetText(id);
    if (!text.empty()) into = std::move(text);
  };
  take(setup_text::Ok, texts.Ok);
  take(setup_text::Cancel, texts.Cancel);
  take(setup_text::EnhanceDefaults, texts.Defaults);
  take(setup_text::EnhanceRangeError, texts.RangeError);
  for (const auto& p : enhance::ParameterTable()) {
    const std::string label = table.GetText(setup_text::EnhanceLabelBase + p.Number);
    // Only labels the table has are set; every other parameter keeps the label texts.Labels
    // already held.
    if (!label.empty()) texts.Labels[p.Number] = label;
  }
  return texts;
}

}  // namespace qx::config
