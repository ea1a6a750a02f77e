#pragma once
// Where the enhancement parameters of each device persist: machine values below the plug-in's
// key, "{PluginKey}\Enhancement\Device{n}", one REG_SZ decimal text per parameter, named as in
// the parameter table. Stored values are hostile input: text that is no number, or a number out
// of its range, is replaced by the parameter's default and counted as bad.
#include <cstdint>
#include <string>

#include "common/registry/settings_registry.h"
#include "outside/enhance/enhance_params.h"

namespace qx::enhance {

struct LoadedParameters {
  DeviceParameters Values;  // complete: defaults where nothing usable was stored
  int Stored = 0;           // values present in the registry (bad ones included)
  int Bad = 0;              // present but not a number within range
};

class ParameterStore {
 public:
  // `pluginKey` is the registry path of the plug-in's settings below HKLM, e.g.
  // "SOFTWARE\Quendrix AB\Plugins\QRT4400X Plugin".
  ParameterStore(registry::RegistryBackend& backend, std::string pluginKey);

  // "Enhancement\Device{n}"
  static std::string DeviceSection(std::int32_t deviceId);

  LoadedParameters Load(std::int32_t deviceId) const;
  // False when the number is not a parameter, the value is out of range or the write failed.
  bool Save(std::int32_t deviceId, std::int32_t number, std::int32_t value) const;

 private:
  registry::SettingsRegistry registry_;
};

}  // namespace qx::enhance
