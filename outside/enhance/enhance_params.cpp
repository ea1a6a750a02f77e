/*
 * Holds the twelve-entry parameter table, built once. FindParameter searches it by number,
 * ParseDecimal reads registry text strictly, and DeviceParameters keeps one value per table
 * number. DeviceParameters starts at the defaults, and Set checks each value against the table's
 * range.
 */
#include "outside/enhance/enhance_params.h"

#include <cerrno>
#include <cstdlib>

namespace qx::enhance {

// The numbers run 0, 3, 4 and so on up to 18, with gaps. Lookups therefore go through
// FindParameter, never through the array index.
const std::array<ParameterInfo, 12>& ParameterTable() {
  static const std::array<ParameterInfo, 12> kTable = {{
      {param::WindowMode, "WindowMode", "0: window from the exposed area; 1: the full input range", 0, 1, 0},
      {param::SharpenPercent, "SharpenPercent", "Sharpening strength: percent of the fine detail added back", 0, 400,
       100},
      {param::DoseView, "DoseView", "0: radiograph view (more dose darker); 1: as the sensor measures", 0, 1, 0},
      {param::Brightness, "Brightness", "Brightness shift, percent of the output range", -50, 50, 0},
      {param::NoiseFilter, "NoiseFilter", "1: 3x3 median filter before sharpening", 0, 1, 0},
      {param::Midtones, "Midtones", "Midtone lift in percent (gamma 1 + value/100)", -50, 50, 0},
      {param::ContrastPercent, "ContrastPercent", "Change of the contrast curve's steepness, percent", -90, 200, 0},
      {param::SharpenThreshold, "SharpenThreshold", "Detail smaller than this (12-bit levels) is not sharpened", 0,
       4095, 0},
      {param::ClipTenths, "ClipTenths", "Share clipped at each end of the window, tenths of a percent", 0, 200, 3},
      {param::BorderMargin, "BorderMargin", "Extra border left out of the window statistics, pixels", 0, 500, 0},
      {param::SharpenRadius, "SharpenRadius", "Sharpening radius, hundredths of a pixel", 50, 3000, 500},
      {param::Contrast, "Contrast", "Steepness of the S-shaped contrast curve; 0 is linear", 0, 10, 3},
  }};
  return kTable;
}

// A linear search over twelve entries; numbers such as 1 or 2 give nullptr.
const ParameterInfo* FindParameter(std::int32_t number) {
  for (const auto& p : ParameterTable())
    if (p.Number == number) return &p;
  return nullptr;
}

std::optional<std::int32_t> ParseDecimal(const std::string& text) {
  // Only spaces and tabs are trimmed; blank text gives nothing.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t");
  const std::string s = text.substr(first, last - first + 1);
  // One leading sign is allowed; a sign alone is rejected by the size check below.
  const std::size_t digits = s[0] == '-' || s[0] == '+' ? 1 : 0;
  // At most 11 chars (a sign and 10 digits) keeps strtoll within long long. The range check then
  // rejects, for example, "4294967296" but accepts "-2147483648".
  if (s.size() == digits || s.size() > 11) return std::nullopt;
  for (std::size_t i = digits; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

DeviceParameters::DeviceParameters() {
  // Every number in the table starts at its default, for example SharpenRadius 500.
  for (const auto& p : ParameterTable()) values_[p.Number] = p.Default;
}

std::int32_t DeviceParameters::Get(std::int32_t number) const {
  auto it = values_.find(number);
  return it == values_.end() ? 0 : it->second;
}

bool DeviceParameters::Set(std::int32_t number, std::int32_t value) {
  const ParameterInfo* p = FindParameter(number);
  // Example: SharpenPercent 401 is refused and the stored value stays.
  if (!p || value < p->Min || value > p->Max) return false;
  values_[number] = value;
  return true;
}

}  // namespace qx::enhance
