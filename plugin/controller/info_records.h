#pragma once
// How the controller fills the records the host asks for: information, sensor information.
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/protocol/records.h"

namespace qx {

struct ProgramVersion {
  int Major = 0;
  int Minor = 0;
  int Revision = 0;
};

// One attached sensor as the host sees it.
struct SensorDescription {
  std::string DeviceID;
  std::string DeviceName;
  std::string SerialNo;
};

// `OEMName` upper-cased, every "PLUGIN" removed, trimmed.
std::string OemModelName(const std::string& oemName);

// The description text: OEMName + " ver: " + major + "." + minor + "(." + revision + ")".
std::string PluginDescription(const std::string& oemName, const ProgramVersion& v);

void FillInformationRecord(InformationRecord& rec, const std::string& oemName, const ProgramVersion& v,
                           const std::string& programPath);

// `sensors` in list order (sensor number 1 first). A requested number 0 describes sensor 1 but
// the record keeps the number as requested. The description and identification of a
// `simulated` sensor end in the simulation's marker, which a long text never pushes out.
void FillSensorInformationRecord(SensorInformationRecord& rec, std::int32_t requested,
                                 const std::vector<SensorDescription>& sensors, const std::string& oemModelName,
                                 bool simulated);

}  // namespace qx
