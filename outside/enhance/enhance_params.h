#pragma once
// The enhancement parameters of one device: twelve numbered values, each with a name (its
// registry value name and the label a settings dialog can show), a range and a default. The
// defaults are the values the plug-in's DefaultsNeededForDevice handler sets.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qx::enhance {

struct ParameterInfo {
  std::int32_t Number;
  const char* Name;     // registry value name
  const char* Meaning;  // one line for a dialog's tooltip
  std::int32_t Min, Max, Default;
};

namespace param {
constexpr std::int32_t WindowMode = 0;
constexpr std::int32_t SharpenPercent = 3;
constexpr std::int32_t DoseView = 4;
constexpr std::int32_t Brightness = 5;
constexpr std::int32_t NoiseFilter = 6;
constexpr std::int32_t Midtones = 7;
constexpr std::int32_t ContrastPercent = 8;
constexpr std::int32_t SharpenThreshold = 14;
constexpr std::int32_t ClipTenths = 15;
constexpr std::int32_t BorderMargin = 16;
constexpr std::int32_t SharpenRadius = 17;
constexpr std::int32_t Contrast = 18;
}  // namespace param

// In the order of the value numbers.
const std::array<ParameterInfo, 12>& ParameterTable();
const ParameterInfo* FindParameter(std::int32_t number);

// A decimal integer as the registry stores it ("-12", " 500 "); nothing for anything else.
std::optional<std::int32_t> ParseDecimal(const std::string& text);

// A complete set: every number of the table has a value within its range.
class DeviceParameters {
 public:
  // The table's defaults.
  DeviceParameters();
  // 0 for a number not in the table.
  std::int32_t Get(std::int32_t number) const;
  // False (and nothing changed) for a number not in the table or a value out of its range.
  bool Set(std::int32_t number, std::int32_t value);

 private:
  std::map<std::int32_t, std::int32_t> values_;
};

}  // namespace qx::enhance
