#pragma once
// Everything the library's exports do, in plain C++: device opening over the device table and
// the sensor commands with their image transfers. One instance lives for the process in the
// DLL; tests make their own over a simulated sensor.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sensor_usb/device_table.h"
#include "sensor_usb/tkr_protocol.h"

namespace tkr {

// The sensor maker's USB vendor identifier, matched in every device descriptor.
constexpr std::uint16_t kSensorVendorId = 0x5158;
// The product identifier of the sensors our sensor component opens.
constexpr std::uint16_t kSensorProductId = 0x4400;

// Where the two frame buffers of a correction come from (a test can count or refuse them).
class FrameAllocator {
 public:
  virtual ~FrameAllocator() = default;
  virtual std::uint8_t* Allocate(std::size_t bytes) = 0;  // nullptr when there is no memory
  virtual void Release(std::uint8_t* p) = 0;
};
FrameAllocator& HeapFrameAllocator();

class Library {
 public:
  Library(UsbBackend& backend, std::uint16_t vendorId = kSensorVendorId, FrameAllocator& frames = HeapFrameAllocator())
      : table_(backend, vendorId), frames_(frames) {}

  // Discovery and pipes.
  int OpenDevice(std::int32_t product) { return table_.OpenDevice(static_cast<std::uint16_t>(product)); }
  int OpenTargetDevice(std::int32_t product, std::int32_t sensorId);
  int OpenPipe(int slot) { return table_.OpenPipe(slot); }
  void CloseDevice(int slot) { table_.CloseDevice(slot); }
  std::int32_t SuspendDevice(int slot, std::int32_t delayMs) {
    return table_.SuspendDevice(slot, static_cast<std::uint32_t>(delayMs));
  }
  std::int32_t ResumeDevice(int slot) { return table_.ResumeDevice(slot); }
  std::int32_t AbortBulkPipe(int slot) { return table_.AbortBulkPipes(slot); }

  // Sensor commands.
  std::int32_t GetSensorInformation(int slot, const SensorParams* params, SensorInfo* info);
  std::int32_t GetXrayImage(int slot, std::uint8_t* buffer, std::uint32_t* count, const ImageRequest* request);
  std::int32_t GetXrayCorrectionImage(int slot, std::uint8_t* buffer, std::uint32_t* count,
                                      const ImageRequest* request);
  std::int32_t ForceTrigAndGetDummy(int slot, std::uint8_t* buffer, std::uint32_t* count, const ImageRequest* request);
  std::int32_t GetTrigPdData(int slot, double duration, std::uint16_t* samples, std::uint32_t* count,
                             const SensorParams* params);
  std::int32_t StopTrigPdData(int slot, std::uint8_t* buffer, std::uint32_t* count, const SensorParams* params);
  std::int32_t WriteEEPROM(int slot, const SensorParams* params, SensorInfo* info);
  std::int32_t WriteSerialNo(int slot, const SerialParams* params, SensorInfo* info);

  bool LargeSensor() const { return large_; }
  DeviceTable& Table() { return table_; }

  // The trigger-photodiode time-out, and the most packets a stop drains.
  static constexpr std::uint32_t kTrigPdTimeoutMs = 1500;
  static constexpr int kMaxDrainPackets = 4096;
  // How long the answer to the information command may take. The firmware answers it at once,
  // without an exposure or a read-out: a few milliseconds on the wire, some tens more when the
  // sensor must first be woken from selective suspend. A sensor silent for this long is not
  // answering, and the wait must not hang the caller.
  static constexpr std::uint32_t kProbeTimeoutMs = 1000;
  // How long the answer and the frames of an image command may take beyond the integration
  // time the command asks for (T, limited to 10 s as the sensor limits it): the sensor's
  // read-out and the transfer of a few megabytes, well under a second on USB 2.0, five times
  // over. A sensor silent for longer has stopped in the middle of its read-out.
  static constexpr std::uint32_t kReadOutTimeoutMs = 5000;
  static std::uint32_t ImageTimeoutMs(double t);

 private:
  // The answer is read under the time-out the caller left on the pipe (boundMs 0), or within
  // boundMs whatever the caller left.
  std::int32_t Command(int slot, const CommandPacket& c, std::uint8_t* answer, std::uint32_t boundMs = 0);
  // A frame read within boundMs.
  std::int32_t ReadFrame(int slot, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& done,
                         std::uint32_t boundMs) {
    return table_.ReadPipeWithin(slot, buffer, length, done, boundMs);
  }
  std::int32_t ReadInformation(int slot, const SensorParams& p, SensorInfo& info);
  std::int32_t WriteCommand(int slot, const CommandPacket& c, WriteKind kind, SensorInfo* info);

  DeviceTable table_;
  FrameAllocator& frames_;
  std::atomic<bool> large_{false};  // shared by all slots, set by the image reads
};

}  // namespace tkr
