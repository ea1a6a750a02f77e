/*
 * Keeps the sensor list and fills it from the sensor component. cDevices holds its members in
 * insertion order, each with an optional key, and finds them by 1-based position or by key through
 * PositionOf. EnumerateSensors sets up the component, adds one member per sensor it reports, and
 * then finds each sensor's calibration file in the data folder, copying it from the central folder
 * when only that folder has it.
 */
#include "plugin/config/devices.h"

#include <stdexcept>

namespace qx::config {

std::shared_ptr<cDevice> cDevices::Add(std::int32_t DeviceID, const std::string& DeviceName, bool ShowAsTool,
                                       std::int32_t LastImgType, const std::string& SerialNo, const std::string& Model,
                                       std::int32_t DetType, bool HidePreview, bool Autoclose,
                                       const std::string& sKey) {
  // Only non-empty keys are checked, so any number of members may share the empty key.
  if (!sKey.empty())
    for (const auto& m : members_)
      if (m.Key == sKey) throw std::invalid_argument("key already in the list: " + sKey);
  auto d = std::make_shared<cDevice>();
  d->DeviceID = DeviceID;
  d->DeviceName = DeviceName;
  d->ShowAsTool = ShowAsTool;
  d->LastImgType = LastImgType;
  d->SerialNo = SerialNo;
  d->Model = Model;
  d->DetType = DetType;
  d->HidePreview = HidePreview;
  d->Autoclose = Autoclose;
  // The caller gets the shared member back to set the fields Add does not take, as
  // EnumerateSensors does with Size and CALFile.
  members_.push_back({sKey, d});
  return d;
}

std::size_t cDevices::PositionOf(const IndexKey& vntIndexKey) const {
  if (const auto* index = std::get_if<std::int32_t>(&vntIndexKey)) {
    // Positions are 1-based: with three members, 3 gives index 2, and both 0 and 4 throw.
    if (*index < 1 || *index > Count()) throw std::out_of_range("no device at position " + std::to_string(*index));
    return static_cast<std::size_t>(*index - 1);
  }
  const std::string& key = std::get<std::string>(vntIndexKey);
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (!key.empty() && members_[i].Key == key) return i;
  throw std::out_of_range("no device with key " + key);
}

std::shared_ptr<cDevice> cDevices::Item(const IndexKey& vntIndexKey) const {
  return members_[PositionOf(vntIndexKey)].Device;
}

void cDevices::Remove(const IndexKey& vntIndexKey) {
  // Every later member moves down one position.
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(PositionOf(vntIndexKey)));
}

std::vector<std::shared_ptr<cDevice>> cDevices::Members() const {
  std::vector<std::shared_ptr<cDevice>> out;
  // The pointers are shared, so a change to a returned device is a change to the listed one.
  for (const auto& m : members_) out.push_back(m.Device);
  return out;
}

std::string ModelForSize(std::int32_t sizeClass) { return sizeClass == 1 ? "Q44004" : "Q44005"; }

std::string CalFileName(const std::string& serialNo) { return "SN" + serialNo + ".CAL"; }

std::string DeviceLine(const cDevice& d) {
  // A path that is empty or only spaces and tabs counts as no calibration.
  const auto blank = d.CALFile.find_first_not_of(" \t") == std::string::npos;
  return std::to_string(d.DeviceID) + " " + d.DeviceName + ", Serial No: " + d.SerialNo + ", Size #" +
         std::to_string(d.Size) + ", Cal: " + (blank ? "NO" : "YES");
}

void EnumerateSensors(cDevices& list, sensor::SensorComponent& oTenk, const PluginSettingsRecord& s,
                      SensorListHost& host) {
  // Without the main window nothing is touched, not even the component.
  if (!host.MainWindowLoaded()) return;
  oTenk.Init(s.DataFolder);
  oTenk.ResetDevices();
  host.WaitSeconds(1);
  oTenk.SetIncidentThreshold(s.IncidentThreshold);
  oTenk.SetEndThreshold(s.EndThreshold);
  oTenk.SetIntegrationTime(s.IntegrationTime);
  (void)oTenk.QueryStatus();
  const std::int32_t count = oTenk.DeviceCount();
  if (count < 1) {
    host.Log("No devices found");
    return;
  }
  // Device IDs run from 0, while the keys run from K1, so the device with ID 0 has the key K1 and
  // the 1-based position 1.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string name = ModelForSize(oTenk.GetSensorSize(i));
    const std::string serial = oTenk.GetSerialNo(i);
    const std::string model = ModelForSize(oTenk.GetSensorSize(i));
    auto d = list.Add(i, name, true, 0, serial, model, 1, false, false, "K" + std::to_string(i + 1));
    d->Size = static_cast<std::int16_t>(oTenk.GetSensorSize(i));

    const std::string calName = CalFileName(serial);
    const std::string local = s.DataFolder + "\\" + calName;
    const std::string prefix = "Added device: " + std::to_string(i) + " " + name + " " + serial;
    if (!host.FileExists(local)) {
      if (!s.CentralCALFolder.empty() && host.FolderExists(s.CentralCALFolder)) {
        const std::string central = s.CentralCALFolder + "\\" + calName;
        if (host.FileExists(central)) {
          if (host.CopyFileOver(central, local))
            host.Log("Copied calibration file from central folder.");
          else
            host.Log("Could not copy calibration file " + central + " to " + local);
        }
      }
    }
    // This check runs again after the copy, so a copy that succeeded gives YES, and a failed or
    // skipped copy gives NO.
    if (host.FileExists(local)) {
      host.Log(prefix + ", CAL: YES");
      d->CALFile = local;
    } else {
      host.Log(prefix + ", CAL: NO");
      d->CALFile.clear();
    }
  }
}

}  // namespace qx::config
