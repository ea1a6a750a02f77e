#pragma once
// PluginSettings: the plug-in's process-wide settings record, and the rules that fill it from
// plugins.ini and the registry and write it back. The rules are plain C++; where the files,
// folders and the connection provider are is answered by a SettingsEnvironment.
#include <cstdint>
#include <string>
#include <vector>

#include "common/registry/settings_registry.h"

namespace qx::config {

inline constexpr const char* kDefaultProductName = "QRT4400X Plugin";

struct PluginSettingsRecord {
  std::string Company;
  std::string HostApp;
  std::string ProductName = kDefaultProductName;
  std::string ModelName;
  std::string DataFolder;
  std::string HostKey;
  std::string Language;
  std::string PluginKey;
  std::int16_t Visible = 1;
  std::int16_t Verbose = 0;
  std::int16_t AutoStart = 1;
  std::string OEMName;
  std::string OEMModelName;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t IncidentThreshold = 440;
  std::int32_t EndThreshold = 437;
  std::int32_t IntegrationTime = 500;
  std::int16_t BitDepth = 8;
  std::int32_t CornerColor = 0;
  float TrimTop = 3.0f;
  float TrimBottom = 3.0f;
  bool SavePreview = true;
  bool Enhance = true;
  std::string CentralCALFolder;
  bool DebugLog = false;
  // Sensors come from the simulated sensor library instead of the real one ("Simulate" = "1"
  // in the Options section; off by default, read only, for tests and demonstrations).
  bool Simulate = false;
  // How long an image send waits for the host to take the image, in seconds ("ImageSendTimeout"
  // in the Options section, read only; 120 by default, held within 5 to 3600).
  std::int32_t ImageSendTimeout = 120;
};

class SettingsEnvironment {
 public:
  virtual ~SettingsEnvironment() = default;
  // A value of the [section] of plugins.ini; empty when the file, section or key is missing.
  virtual std::string ReadIni(const std::string& section, const std::string& key) = 0;
  // The host's common application-data folder from the connection provider; empty when it
  // cannot be had.
  virtual std::string HostCommonApplData() = 0;
  // The machine's common application-data folder and the user's temporary folder, the places
  // the data goes when the host's folder cannot be had or used; empty when unknown.
  virtual std::string MachineCommonApplData() = 0;
  virtual std::string TempFolder() = 0;
  // Creates `path` when it is missing (one level) and returns its short form; empty when the
  // folder is not there afterwards.
  virtual std::string PrepareFolder(const std::string& path) = 0;
  virtual bool FolderExists(const std::string& path) = 0;
};

// `ProductName` upper-cased, every "PLUGIN" removed, trimmed.
std::string ModelNameOf(const std::string& productName);

// The decimal number at the start of `text` (0 when there is none), rounded to the nearest
// integer and held within the 32-bit range.
std::int32_t NumericValue(const std::string& text);
// The whole text as a float; `fallback` when it is empty or not entirely a number.
float FloatValue(const std::string& text, float fallback);
// "12" gives 12, "16" gives 16, anything else 8.
std::int16_t BitDepthOf(const std::string& text);

// Fills `s` (whose ProductName is set by the caller; empty gives the default) the way the
// program does at start-up. Never throws for bad stored values: they give the defaults. What
// the load had to work around (no folder from the connection provider, a data folder that
// could not be made, a sensor parameter outside its range) is returned as sentences for the debug log and the trace
// channel, which are not ready yet while the settings load.
std::vector<std::string> LoadSettingsFrom(PluginSettingsRecord& s, registry::RegistryBackend& registry,
                                          SettingsEnvironment& env);

// The data folder: `{common}\{model}`, or, when the connection provider gives no folder or the
// folder cannot be made, the first of the machine's common application-data folder, the
// temporary folder and the temporary folder itself that can be used. Never empty: the raw
// images and calibration files must not land in the current directory or a drive root.
std::string ChooseDataFolder(const std::string& modelName, SettingsEnvironment& env, std::vector<std::string>& notes);

// Writes the persistent fields; a failure stops nothing, every step runs. Returns the values the
// registry refused ("Options\\BitDepth", "Position\\Left"), in order; empty when all were written.
std::vector<std::string> SaveSettingsTo(const PluginSettingsRecord& s, registry::RegistryBackend& registry);

}  // namespace qx::config
