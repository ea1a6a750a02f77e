/*
 * Keeps each device's enhancement parameters as decimal text in its own section of the plug-in's
 * registry key. Load reads every parameter in the table and counts how many were stored and how
 * many were unusable. Save checks the parameter number and range before writing.
 */
#include "outside/enhance/parameter_store.h"

namespace qx::enhance {

ParameterStore::ParameterStore(registry::RegistryBackend& backend, std::string pluginKey)
    : registry_(backend, registry::kPluginReader, std::move(pluginKey)) {}

std::string ParameterStore::DeviceSection(std::int32_t deviceId) {
  return "Enhancement\\Device" + std::to_string(deviceId);
}

LoadedParameters ParameterStore::Load(std::int32_t deviceId) const {
  LoadedParameters out;
  const std::string section = DeviceSection(deviceId);
  for (const auto& p : ParameterTable()) {
    const std::string text = registry_.ReadRegistrySetting(section, p.Name, /*perUser=*/false);
    if (text.empty()) continue;
    ++out.Stored;
    const auto value = ParseDecimal(text);
    // Text that does not parse, or that Set refuses, counts as bad; it was already counted as
    // stored.
    if (!value || !out.Values.Set(p.Number, *value)) ++out.Bad;
  }
  return out;
}

bool ParameterStore::Save(std::int32_t deviceId, std::int32_t number, std::int32_t value) const {
  const ParameterInfo* p = FindParameter(number);
  // An unknown number or out-of-range value is refused before any write, so the registry stays
  // unchanged.
  if (!p || value < p->Min || value > p->Max) return false;
  return registry_.WriteRegistrySetting(DeviceSection(deviceId), p->Name, std::to_string(value),
                                        /*perUser=*/false) == registry::kWritten;
}

}  // namespace qx::enhance
