#pragma once
// A simulated sensor behind the library's device boundary: it enumerates as a device of the
// sensor's interface class, answers the device descriptor and pipe queries, and plays the
// sensor's side of the command protocol (information answers, image and reference frames that
// look like an intra-oral radiograph, trigger-photodiode packets, the forced trigger's dummy
// answer). Faults can be injected on request. Where a sensor has answered everything it was
// asked, a read ends with the time-out error at once; a sensor made silent leaves its reads
// under way, as a real unresponsive one does, until the pipe's time-out, an abort, a close or
// its removal ends them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sensor_usb/sensor_library.h"
#include "sensor_usb/usb_backend.h"

namespace tkr::sim {

struct SensorConfig {
  std::uint16_t Vendor = kSensorVendorId;
  std::uint16_t Product = kSensorProductId;
  std::uint16_t SensorId = 4001;
  bool Large = false;
  bool ExtraIsochronousPipe = false;
  std::uint8_t BulkInPipes = 1;  // more than 8 makes a device the library must refuse
  bool PendingTransfers = true;  // transfers go pending (as on WinUSB) rather than finish at once
};

enum class Fault : std::int32_t {
  None = 0,
  Timeout = 1,               // the next read fails at once with the time-out error
  ZeroBytePending = 2,       // the next read goes pending and completes with 0 bytes
  ZeroByteWrite = 3,         // the next write goes pending and completes with 0 bytes
  ShortFrame = 4,            // frames end after half their samples (stays on)
  ShortAnswer = 5,           // the next answer packet carries 8 bytes
  Disappear = 6,             // the sensor is pulled now
  DisappearDuringFrame = 7,  // the sensor is pulled while the next frame is being read
  Silent = 8,                // the sensor stops answering until Fault::None: commands are lost, reads block
  SilentDuringFrame = 9,     // the sensor falls silent (as Silent) when the next frame is read: that read blocks
};

// Whether `code` names one of the faults above.
constexpr bool IsKnownFault(std::int32_t code) {
  return code >= static_cast<std::int32_t>(Fault::None) && code <= static_cast<std::int32_t>(Fault::SilentDuringFrame);
}

// Pixel synthesis, shared with tests: the dark offset of pixel (x, y) and the full exposure.
std::uint16_t DarkOffset(std::uint32_t x, std::uint32_t y);
constexpr std::uint16_t kFullExposure = 2800;

class SimulatedSensor;

class SimBackend : public UsbBackend {
 public:
  SimBackend();
  ~SimBackend() override;

  // Control of the simulation. Sensors are numbered in the order they were added.
  int AddSensor(const SensorConfig& config);
  void Clear();
  bool SetFault(int sensor, Fault fault);
  bool TriggerExposure(int sensor);
  // The same for every present sensor that carries this identifier; false when none does.
  bool TriggerSensorId(std::uint16_t sensorId);
  // The raw image file that the next exposure of the sensor with this identifier delivers in
  // place of its frame (the sensor component picks it up); test images of any size.
  void SetNextImageFile(std::uint16_t sensorId, const std::string& path);
  // Takes that file (empty when none is waiting).
  std::string TakeNextImageFile(std::uint16_t sensorId);
  // Files and WinUSB interfaces opened and not yet closed or freed.
  int OpenFiles() const;
  int OpenInterfaces() const;
  int SensorCount() const;
  // The time-out policy of a sensor's bulk-in pipe as last set (0 = none).
  std::uint32_t InPipeTimeout(int sensor) const;
  // The pipe time-out of every blocked read that its time-out ended, in order.
  std::vector<std::uint32_t> TimedOutReads() const;
  // Waits until a read is blocked on a silent sensor under this pipe time-out (0 = none);
  // false when none was after `limit`.
  bool WaitForBlockedRead(std::uint32_t pipeTimeoutMs, std::chrono::milliseconds limit);

  // UsbBackend
  std::uint32_t InterfacePath(std::uint32_t index, std::string& path) override;
  std::uint32_t OpenFile(const std::string& path, FileId& file) override;
  void CloseFile(FileId file) override;
  void Settle() override {}
  std::uint32_t Initialize(FileId file, UsbId& usb) override;
  void Free(UsbId usb) override;
  std::uint32_t DeviceDescriptor(UsbId usb, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& got) override;
  std::uint32_t EndpointCount(UsbId usb, std::uint8_t& count) override;
  std::uint32_t QueryPipe(UsbId usb, std::uint8_t index, PipeInfo& pipe) override;
  std::uint32_t SetPowerPolicy(UsbId usb, std::uint32_t policy, const void* value, std::uint32_t length) override;
  std::uint32_t SetPipePolicy(UsbId usb, std::uint8_t pipe, std::uint32_t policy, const void* value,
                              std::uint32_t length) override;
  std::uint32_t GetPipePolicy(UsbId usb, std::uint8_t pipe, std::uint32_t policy, void* value,
                              std::uint32_t& length) override;
  std::uint32_t FlushPipe(UsbId usb, std::uint8_t pipe) override;
  std::uint32_t AbortPipe(UsbId usb, std::uint8_t pipe) override;
  std::uint32_t BeginWrite(UsbId usb, std::uint8_t pipe, const std::uint8_t* data, std::uint32_t length) override;
  std::uint32_t BeginRead(UsbId usb, std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t length) override;
  std::uint32_t WaitTransfer(UsbId usb, std::uint32_t& transferred) override;

 private:
  SimulatedSensor* SensorOf(UsbId usb, std::uint32_t& error);
  std::uint32_t Finish(bool pending, std::uint32_t error, std::uint32_t bytes);
  // Leaves the read under way, as a silent sensor does.
  std::uint32_t BeginBlockedRead(UsbId usb, SimulatedSensor* s);
  // Waits, with the lock released, until the blocked read ends; sets its outcome.
  void AwaitBlockedRead(std::unique_lock<std::mutex>& g);

  // A read left under way by a silent sensor.
  struct BlockedRead {
    bool Active = false;
    UsbId Usb = 0;
    SimulatedSensor* Sensor = nullptr;
    std::uint32_t TimeoutMs = 0;  // the pipe's policy when the read began, as WinUSB takes it
    std::chrono::steady_clock::time_point Deadline;
    bool Aborted = false;
    bool Waiting = false;  // a caller is waiting for it
  };

  std::map<std::uint16_t, std::string> nextImage_;
  mutable std::mutex lock_;
  std::condition_variable changed_;  // a blocked read began, or something that ends one happened
  BlockedRead blocked_;
  std::vector<std::uint32_t> timedOut_;
  std::vector<std::unique_ptr<SimulatedSensor>> sensors_;
  std::vector<std::unique_ptr<SimulatedSensor>> graveyard_;  // cleared away, handles may remain
  std::map<FileId, SimulatedSensor*> files_;
  std::map<UsbId, SimulatedSensor*> interfaces_;
  std::uintptr_t nextHandle_ = 0x100;
  // The one overlapped transfer: its outcome until collected.
  std::uint32_t lastError_ = 0, lastBytes_ = 0;
};

}  // namespace tkr::sim
