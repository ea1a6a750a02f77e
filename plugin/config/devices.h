#pragma once
// cDevice, one attached sensor, and cDevices, the keyed list of them; EnumerateSensors fills a
// list through the sensor access component and finds each sensor's calibration file.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "outside/sensor/sensor_component.h"
#include "plugin/config/settings.h"

namespace qx::config {

class cDevice {
 public:
  bool Autoclose = false;
  bool HidePreview = false;
  std::int32_t DetType = 1;
  std::int16_t Size = 0;
  std::string CALFile;
  std::string Model;
  std::string SerialNo;
  std::int32_t LastImgType = 0;
  bool ShowAsTool = true;
  std::string DeviceName;
  std::int32_t DeviceID = 0;
};

// An ordered collection with optional unique keys; Item takes a 1-based position or a key.
class cDevices {
 public:
  using IndexKey = std::variant<std::int32_t, std::string>;

  // Appends a new member; throws std::invalid_argument when `sKey` is already taken.
  std::shared_ptr<cDevice> Add(std::int32_t DeviceID, const std::string& DeviceName, bool ShowAsTool,
                               std::int32_t LastImgType, const std::string& SerialNo, const std::string& Model,
                               std::int32_t DetType, bool HidePreview, bool Autoclose, const std::string& sKey = "");
  // Throws std::out_of_range for an unknown key or a position out of range.
  std::shared_ptr<cDevice> Item(const IndexKey& vntIndexKey) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(members_.size()); }
  void Remove(const IndexKey& vntIndexKey);

  // Iteration in insertion order.
  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }

 private:
  struct Member {
    std::string Key;
    std::shared_ptr<cDevice> Device;
  };
  std::size_t PositionOf(const IndexKey& vntIndexKey) const;
  std::vector<Member> members_;

 public:
  // The members themselves, for callers that only read them.
  std::vector<std::shared_ptr<cDevice>> Members() const;
};

// "Q44004" for size class 1, "Q44005" for any other.
std::string ModelForSize(std::int32_t sizeClass);
// "SN" + serial + ".CAL"
std::string CalFileName(const std::string& serialNo);
// The setup dialog's line: "0 Q44004, Serial No: 123456, Size #1, Cal: YES".
std::string DeviceLine(const cDevice& device);

// What the enumeration needs besides the sensor component.
class SensorListHost {
 public:
  virtual ~SensorListHost() = default;
  virtual bool MainWindowLoaded() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool FolderExists(const std::string& path) = 0;
  // Copies, overwriting `to`; false when the copy failed.
  virtual bool CopyFileOver(const std::string& from, const std::string& to) = 0;
  virtual void Log(const std::string& text) = 0;
  virtual void WaitSeconds(int seconds) = 0;
};

// Fills the empty `list`. A calibration file that cannot be copied from the central folder is
// reported in the log and the sensor stays without one.
void EnumerateSensors(cDevices& list, sensor::SensorComponent& oTenk, const PluginSettingsRecord& settings,
                      SensorListHost& host);

}  // namespace qx::config
