#include "outside/enhance/settings_form.h"

namespace qx::enhance {

std::string DefaultLabel(std::int32_t number) {
  switch (number) {
    case param::WindowMode: return "Window (0 exposed area, 1 full range)";
    case param::SharpenPercent: return "Sharpening strength (%)";
    case param::DoseView: return "View (0 radiograph, 1 as measured)";
    case param::Brightness: return "Brightness (%)";
    case param::NoiseFilter: return "Noise filter (0 off, 1 on)";
    case param::Midtones: return "Midtones (%)";
    case param::ContrastPercent: return "Contrast change (%)";
    case param::SharpenThreshold: return "Sharpening threshold (levels)";
    case param::ClipTenths: return "Clipped at each end (0.1 %)";
    case param::BorderMargin: return "Border left out (pixels)";
    case param::SharpenRadius: return "Sharpening radius (0.01 pixel)";
    case param::Contrast: return "Contrast curve steepness";
    default: break;
  }
  const ParameterInfo* p = FindParameter(number);
  return p ? p->Name : std::to_string(number);
}

std::string SettingsTexts::Label(std::int32_t number) const {
  const auto it = Labels.find(number);
  return it == Labels.end() || it->second.empty() ? DefaultLabel(number) : it->second;
}

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args) {
  const std::vector<std::string> a(args);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < a.size()) {
      out += a[static_cast<std::size_t>(next - '1')];
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

std::variant<DeviceParameters, SettingsProblem> ReadSettings(
    const std::vector<std::pair<std::int32_t, std::string>>& texts, const DeviceParameters& current,
    const SettingsTexts& words) {
  DeviceParameters values = current;
  for (const auto& [number, text] : texts) {
    const ParameterInfo* p = FindParameter(number);
    if (!p) continue;
    const auto value = ParseDecimal(text);
    if (!value || !values.Set(number, *value))
      return SettingsProblem{
          number, FormatText(words.RangeError, {words.Label(number), std::to_string(p->Min), std::to_string(p->Max)})};
  }
  return values;
}

}  // namespace qx::enhance
