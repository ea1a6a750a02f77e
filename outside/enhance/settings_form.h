#pragma once
// What the enhancement settings dialog shows and checks, in plain C++: its texts (English
// unless the caller gives translated ones), and the reading of the typed values, each a whole
// number within its parameter's range.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "outside/enhance/enhance_params.h"

namespace qx::enhance {

struct SettingsTexts {
  std::string Ok = "OK";
  std::string Cancel = "Cancel";
  std::string Defaults = "Default values";
  // %1 the parameter's label, %2 its lowest and %3 its highest value.
  std::string RangeError = "%1: please enter a whole number from %2 to %3.";
  // Labels by parameter number; a missing or empty one shows DefaultLabel.
  std::map<std::int32_t, std::string> Labels;

  std::string Label(std::int32_t number) const;
};

// The English label of a parameter ("Sharpening strength (%)"); the table name for a number the
// table does not have.
std::string DefaultLabel(std::int32_t number);

// `pattern` with %1 .. %9 replaced by the arguments; a %n without an argument stays.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);

// The parameter whose text is not acceptable, and the message that says so.
struct SettingsProblem {
  std::int32_t Number = 0;
  std::string Message;
};

// Reads one text per parameter (number, typed text) into a complete set; the first text that is
// no whole number within its range gives the problem instead. Parameters without a text keep
// `current`'s value.
std::variant<DeviceParameters, SettingsProblem> ReadSettings(
    const std::vector<std::pair<std::int32_t, std::string>>& texts, const DeviceParameters& current,
    const SettingsTexts& words);

}  // namespace qx::enhance
