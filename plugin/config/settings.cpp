/*
 * Reads the plug-in's settings into a PluginSettingsRecord and writes some of them back.
 * LoadSettingsFrom takes the company and host names from the ini file and picks a data folder
 * through the environment. It then reads the registry through one SettingsRegistry whose base key
 * moves from the host key to the product's plug-in key and then to the OEM's. The helpers here
 * turn text values into numbers and flags. Sensor parameters out of range fall back to defaults
 * with a note. SaveSettingsTo writes back under the final plug-in key and lists the writes that
 * were refused.
 */
#include "plugin/config/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "plugin/config/sensor_limits.h"

namespace qx::config {

namespace {

using registry::SettingsRegistry;

// Only spaces and tabs are trimmed.
std::string Trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  // The search resumes after the inserted text, so a replacement containing what is not replaced
  // again and the loop ends. An empty what would match everywhere, so it is refused above.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Replaces the first occurrence only; false when `what` does not occur.
bool ReplaceFirst(std::string& text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (what.empty() || at == std::string::npos) return false;
  text.replace(at, what.size(), with);
  return true;
}

// Only the exact text 1 gives 1; 01, true or 1 with spaces give 0.
std::int16_t Flag(const std::string& text) { return text == "1" ? 1 : 0; }

std::int32_t NumberOr(const std::string& text, std::int32_t absent) {
  // An absent value gives the default, but text that is present and not a number gives 0 through
  // NumericValue.
  return text.empty() ? absent : NumericValue(text);
}

}  // namespace

std::string ModelNameOf(const std::string& productName) {
  std::string upper = productName;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Qx Plugin becomes QX PLUGIN, then QX with a trailing space, which Trim removes, giving QX.
  ReplaceAll(upper, "PLUGIN", "");
  return Trim(upper);
}

// Reads the leading number and ignores whatever follows it: 12abc gives 12, 1e5 gives 1, and text
// without digits gives 0.
std::int32_t NumericValue(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double value = 0;
  bool any = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    any = true;
    // Digits stop adding once the value reaches 1e12. That keeps the double exact and is already
    // past the 32-bit range, so long runs of digits end in the clamp below.
    if (value < 1e12) value = value * 10 + (text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, scale /= 10) {
      any = true;
      value += (text[i] - '0') * scale;
    }
  }
  if (!any) return 0;
  if (negative) value = -value;
  // Rounds to the nearest whole number under the current rounding mode, which by default sends
  // halves to even: 2.5 gives 2, 3.5 gives 4, and -3.7 gives -4.
  value = std::nearbyint(value);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

float FloatValue(const std::string& text, float fallback) {
  const std::string t = Trim(text);
  if (t.empty()) return fallback;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be the number. 3.5 gives 3.5, but 3.5mm, inf or nan give the
  // fallback. So does any value beyond 1e30, which keeps the cast inside the float range.
  if (end != t.c_str() + t.size() || !std::isfinite(v) || std::fabs(v) > 1e30) return fallback;
  return static_cast<float>(v);
}

std::int16_t BitDepthOf(const std::string& text) {
  if (text == "12") return 12;
  if (text == "16") return 16;
  // Any text other than exactly 12 or 16, empty included, gives 8.
  return 8;
}

std::string ChooseDataFolder(const std::string& modelName, SettingsEnvironment& env, std::vector<std::string>& notes) {
  const std::string host = env.HostCommonApplData();
  if (host.empty()) notes.push_back("The connection provider gave no host data folder");
  std::vector<std::string> candidates;
  if (!host.empty()) candidates.push_back(host + "\\" + modelName);
  const std::string machine = env.MachineCommonApplData();
  if (!machine.empty()) candidates.push_back(machine + "\\" + modelName);
  const std::string temp = env.TempFolder();
  if (!temp.empty()) candidates.push_back(temp + "\\" + modelName);
  // Candidates are tried in order (host, machine, temp), each with the model name appended.
  // PrepareFolder returns the folder to use, or empty when it cannot be used.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string folder = env.PrepareFolder(candidates[i]);
    if (folder.empty()) {
      notes.push_back("Data folder cannot be used: " + candidates[i]);
      continue;
    }
    // Taking the host folder adds no note; a note is added only when a later candidate was taken
    // or there was no host folder.
    if (i > 0 || host.empty()) notes.push_back("Data folder: " + folder);
    return folder;
  }
  // Nothing could be made: a folder of our own below the temporary folder (never the temporary
  // folder itself, where the old-file clean-up would meet other programs' files).
  const std::string last = (temp.empty() ? std::string("C:\\Windows\\Temp") : temp) + "\\" + modelName;
  // This folder is returned without going through PrepareFolder. With no temporary folder known, a
  // fixed Windows temporary folder is its base.
  notes.push_back("Data folder: " + last);
  return last;
}

std::vector<std::string> LoadSettingsFrom(PluginSettingsRecord& s, registry::RegistryBackend& backend,
                                          SettingsEnvironment& env) {
  std::vector<std::string> notes;
  // An empty product name is replaced before the model name and the keys are built from it.
  if (s.ProductName.empty()) s.ProductName = kDefaultProductName;

  s.Company = env.ReadIni("Settings", "Company");
  if (s.Company.empty()) s.Company = "Quendrix AB";
  s.HostApp = env.ReadIni("Settings", "HostApp");
  if (s.HostApp.empty()) s.HostApp = "Quendrix 3";

  s.ModelName = ModelNameOf(s.ProductName);
  s.DataFolder = ChooseDataFolder(s.ModelName, env, notes);

  s.HostKey = "SOFTWARE\\" + s.Company + "\\" + s.HostApp;
  SettingsRegistry reg(backend, registry::kPluginReader, s.HostKey);
  s.Language = reg.ReadRegistrySetting("Preferrences", "Language", true);
  if (s.Language.empty()) s.Language = "English";

  s.PluginKey = "SOFTWARE\\" + s.Company + "\\Plugins\\" + s.ProductName;
  // Only the stored company name is renamed. HostKey and PluginKey were already built from the
  // name as read, so the registry is still read under that name.
  ReplaceAll(s.Company, "Velmar data AB", "Quendrix AB");
  reg.SetBaseKey(s.PluginKey);

  s.Visible = Flag(reg.ReadRegistrySetting("Options", "Visible", false));
  s.Verbose = Flag(reg.ReadRegistrySetting("Options", "Verbose", false));
  // AutoStart is 0 after every load, whatever was saved.
  s.AutoStart = 0;
  // OEMName is read under the product's plug-in key, before that key is switched.
  s.OEMName = Trim(reg.ReadRegistrySetting("", "OEMName", false));
  if (s.OEMName.empty()) s.OEMName = s.ProductName;
  s.OEMModelName = ModelNameOf(s.OEMName);
  // From here on, settings come from the OEM's key: product QxPlugin with OEM Brand turns
  // Plugins\QxPlugin into Plugins\Brand. With no OEM name the key stays as it was.
  ReplaceFirst(s.PluginKey, "\\Plugins\\" + s.ProductName, "\\Plugins\\" + s.OEMName);
  reg.SetBaseKey(s.PluginKey);

  s.Left = NumericValue(reg.ReadRegistrySetting("Position", "Left", true));
  s.Top = NumericValue(reg.ReadRegistrySetting("Position", "Top", true));
  // A sensor parameter outside its range would make the sensor see an exposure at once or wait
  // far too long for its end: it gives the default, and the load says so.
  const auto sensorParameter = [&](const char* name, std::int32_t absent, ValueRange range) {
    // A stored IntegrationTime of 0 is outside 1 to 10000, so 500 is used and a note says so. Text
    // that is not a number reads as 0 and takes the same path. An absent value takes the default
    // with no note.
    const std::int32_t value = NumberOr(reg.ReadRegistrySetting("Options", name, false), absent);
    if (range.Contains(value)) return value;
    notes.push_back(std::string(name) + " " + std::to_string(value) + " is outside " + std::to_string(range.Min) +
                    " to " + std::to_string(range.Max) + "; " + std::to_string(absent) + " is used");
    return absent;
  };
  s.IncidentThreshold = sensorParameter("IncidentThreshold", 440, kIncidentThresholdRange);
  s.EndThreshold = sensorParameter("EndThreshold", 437, kEndThresholdRange);
  s.IntegrationTime = sensorParameter("IntegrationTime", 500, kIntegrationTimeRange);
  s.BitDepth = BitDepthOf(reg.ReadRegistrySetting("Options", "Bitdepth", false));
  s.CornerColor = NumericValue(reg.ReadRegistrySetting("Options", "CornerColor", false));
  // Rows cut off the top and bottom: a stored value beyond any image's height is cut to it.
  constexpr float kMostRows = 65535.0f;
  // TrimTop and TrimBottom are 3 when absent or not a number, and are held between 0 and 65535.
  s.TrimTop = std::clamp(FloatValue(reg.ReadRegistrySetting("Options", "TrimTop", false), 3.0f), 0.0f, kMostRows);
  s.TrimBottom = std::clamp(FloatValue(reg.ReadRegistrySetting("Options", "TrimBottom", false), 3.0f), 0.0f, kMostRows);
  s.SavePreview = true;
  const std::string enhance = reg.ReadRegistrySetting("Options", "Enhance", false);
  // Enhance is on unless a value other than 1 is stored.
  s.Enhance = enhance.empty() || enhance == "1";
  s.CentralCALFolder = Trim(reg.ReadRegistrySetting("Options", "CentralCALFolder", false));
  // A central folder that does not exist is dropped.
  if (!s.CentralCALFolder.empty() && !env.FolderExists(s.CentralCALFolder)) s.CentralCALFolder.clear();
  s.DebugLog = reg.ReadRegistrySetting("Options", "DebugLog", false) == "1";
  s.Simulate = reg.ReadRegistrySetting("Options", "Simulate", false) == "1";
  // An absent timeout gives 120, and stored values are held between 5 and 3600, so 0 becomes 5.
  s.ImageSendTimeout =
      std::clamp(NumberOr(reg.ReadRegistrySetting("Options", "ImageSendTimeout", false), 120), 5, 3600);
  return notes;
}

std::vector<std::string> SaveSettingsTo(const PluginSettingsRecord& s, registry::RegistryBackend& backend) {
  // Writes go to PluginKey as the load left it, which is the OEM's key when an OEM name was set.
  SettingsRegistry reg(backend, registry::kPluginReader, s.PluginKey);
  std::vector<std::string> refused;
  const auto write = [&](const char* section, const char* key, const std::string& value, bool perUser) {
    if (reg.WriteRegistrySetting(section, key, value, perUser) != registry::kWritten)
      refused.push_back(std::string(section) + "\\" + key);
  };
  const auto machine = [&](const char* key, const std::string& value) { write("Options", key, value, false); };
  // The position is written per user and the rest machine-wide. Each refused write adds its
  // section and key, such as Options\Verbose, to the returned list. Trim rows, folders and the
  // timeout are not written here.
  machine("AutoStart", std::to_string(s.AutoStart));
  machine("Verbose", std::to_string(s.Verbose));
  machine("Visible", std::to_string(s.Visible));
  write("Position", "Left", std::to_string(s.Left), true);
  write("Position", "Top", std::to_string(s.Top), true);
  machine("BitDepth", std::to_string(s.BitDepth));
  machine("Enhance", s.Enhance ? "1" : "0");
  machine("CornerColor", std::to_string(s.CornerColor));
  machine("DebugLog", s.DebugLog ? "1" : "0");
  machine("IncidentThreshold", std::to_string(s.IncidentThreshold));
  machine("EndThreshold", std::to_string(s.EndThreshold));
  machine("IntegrationTime", std::to_string(s.IntegrationTime));
  return refused;
}

}  // namespace qx::config
