// TKRUSBSim.dll: the library's exports over the simulated sensor, and the simulation's controls.
#include <cstring>
#include <new>
#include <string>

#include "sensor_usb/sim/sim_remote.h"
#include "sensor_usb/sim/simulated_sensor.h"
#include "sensor_usb/tkrusb.h"
#include "sensor_usb/tkrusb_process.h"

std::unique_ptr<tkr::UsbBackend> tkr::CreateProcessBackend() {
  std::unique_ptr<sim::SimBackend> backend(new (std::nothrow) sim::SimBackend);
  if (backend) backend->AddSensor({});
  return backend;
}

namespace {
tkr::sim::SimBackend& Sim() { return static_cast<tkr::sim::SimBackend&>(tkr::ProcessBackend()); }
}  // namespace

extern "C" {
int32_t TKRAPI SIM_AddSensor(int32_t vendor, int32_t product, int32_t sensorId, int32_t large, int32_t flags) {
  tkr::sim::SensorConfig c;
  c.Vendor = static_cast<uint16_t>(vendor);
  c.Product = static_cast<uint16_t>(product);
  c.SensorId = static_cast<uint16_t>(sensorId);
  c.Large = large != 0;
  c.ExtraIsochronousPipe = (flags & 1) != 0;
  c.PendingTransfers = (flags & 2) == 0;
  c.BulkInPipes = (flags & 4) ? 9 : 1;
  return Sim().AddSensor(c);
}
void TKRAPI SIM_Clear(void) { Sim().Clear(); }
int32_t TKRAPI SIM_SetFault(int32_t sensor, int32_t fault) {
  if (!tkr::sim::IsKnownFault(fault)) return 0;
  return Sim().SetFault(sensor, static_cast<tkr::sim::Fault>(fault)) ? 1 : 0;
}
int32_t TKRAPI SIM_TriggerExposure(int32_t sensor) { return Sim().TriggerExposure(sensor) ? 1 : 0; }
int32_t TKRAPI SIM_TriggerSensorId(int32_t sensorId) {
  return Sim().TriggerSensorId(static_cast<uint16_t>(sensorId)) ? 1 : 0;
}
int32_t TKRAPI SIM_OpenHandles(void) { return Sim().OpenFiles() + Sim().OpenInterfaces(); }
int32_t TKRAPI SIM_OpenSlots(void) { return tkr::ProcessLibrary().Table().OpenCount(); }
int32_t TKRAPI SIM_SensorCount(void) { return Sim().SensorCount(); }
// The raw image file the next exposure of the sensor delivers in place of its frame: copied into
// `buffer` (with its zero) when it fits; the length of the path, 0 when none is waiting.
int32_t TKRAPI SIM_TakeImageFile(int32_t sensorId, char* buffer, int32_t size) {
  if (sensorId < 0 || sensorId > 0xFFFF || buffer == nullptr || size <= 0) return 0;
  const std::string path = Sim().TakeNextImageFile(static_cast<uint16_t>(sensorId));
  if (path.empty() || static_cast<int32_t>(path.size()) >= size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<int32_t>(path.size());
}
// Lets other processes control this simulation (see sim_remote.h); 1 when it listens.
int32_t TKRAPI SIM_Listen(void) { return tkr::sim::StartRemoteControl(Sim()) ? 1 : 0; }
}
