/*
 * Builds the text fields of the information and sensor-information records the host asks for,
 * copying them into fixed-size ANSI fields. The sizes and fixed field values are set first, after
 * the record is reset to its defaults. Sensor text comes from the sensor list, indexed by a
 * 1-based sensor number.
 */
#include "plugin/controller/info_records.h"

#include <algorithm>
#include <cctype>

#include "outside/sensor/sensor_component.h"

namespace qx {

namespace {

// Only spaces count: an all-space or empty string gives an empty string.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// `text` followed by the simulation's marker, cut so that both fit a zero-terminated field of
// `width` bytes.
std::string WithSimulatedMarker(const std::string& text, std::size_t width) {
  const std::string tail = std::string(" ") + sensor::kSimulatedMarker;
  // The text keeps width − 1 − tail.size() characters, leaving room for the tail and the
  // terminator. For example, width 40 and a 10-character tail keep at most 29 characters of text.
  return text.substr(0, width - 1 - tail.size()) + tail;
}

}  // namespace

std::string OemModelName(const std::string& oemName) {
  std::string upper = oemName;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Each search restarts from the front, so a "PLUGIN" formed by a removal is removed too.
  // "QRT4400X Plugin" becomes "QRT4400X " and, after trimming, "QRT4400X".
  for (auto pos = upper.find("PLUGIN"); pos != std::string::npos; pos = upper.find("PLUGIN")) upper.erase(pos, 6);
  return Trim(upper);
}

std::string PluginDescription(const std::string& oemName, const ProgramVersion& v) {
  // A name "X" with version 1.2.3 gives "X ver: 1.2(.3)".
  return oemName + " ver: " + std::to_string(v.Major) + "." + std::to_string(v.Minor) + "(." +
         std::to_string(v.Revision) + ")";
}

void FillInformationRecord(InformationRecord& rec, const std::string& oemName, const ProgramVersion& v,
                           const std::string& programPath) {
  rec = InformationRecord{};
  rec.cbSize = 336;
  rec.Field1 = 1;
  rec.Field2 = 16;
  rec.Reserved = 0;
  CopyAnsiField(rec.Description, PluginDescription(oemName, v));
  CopyAnsiField(rec.ProgramPath, programPath);
}

void FillSensorInformationRecord(SensorInformationRecord& rec, std::int32_t requested,
                                 const std::vector<SensorDescription>& sensors, const std::string& oemModelName,
                                 bool simulated) {
  rec = SensorInformationRecord{};
  rec.cbSize = 220;
  rec.SensorNo = requested;
  rec.Field1 = 1;
  rec.Field2 = 0;
  rec.RequestedNonZero = ToBool16(requested != 0);
  rec.Field3 = 0;
  rec.Field4 = 1;
  // Number 0 looks up sensor 1, while SensorNo and RequestedNonZero keep the requested value.
  const std::int32_t lookup = requested == 0 ? 1 : requested;
  std::string description = "No sensors attached!";
  std::string identification = "- / -";
  // An empty list gives the "No sensors attached!" texts; a non-empty list with a number out of
  // range (including negative ones) gives empty texts.
  if (!sensors.empty()) {
    // A number outside the list describes no sensor rather than reading past the list.
    if (lookup >= 1 && static_cast<std::size_t>(lookup) <= sensors.size()) {
      const SensorDescription& s = sensors[static_cast<std::size_t>(lookup - 1)];
      description = s.DeviceID + " " + s.DeviceName + " " + s.SerialNo;
      identification = s.DeviceName + " / " + s.SerialNo;
      if (simulated) {
        description = WithSimulatedMarker(description, sizeof rec.Description);
        identification = WithSimulatedMarker(identification, sizeof rec.Identification);
      }
    } else {
      description.clear();
      identification.clear();
    }
  }
  CopyAnsiField(rec.Description, description);
  // The model name QRT4400X is given a fixed manufacturer text; every other model name is used as
  // the manufacturer as it stands.
  CopyAnsiField(rec.Manufacturer, oemModelName == "QRT4400X" ? std::string("Tenkura") : oemModelName);
  CopyAnsiField(rec.Identification, identification);
}

}  // namespace qx
