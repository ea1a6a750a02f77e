#pragma once
// The part of the sensor USB library the sensor component uses, as an interface: over the DLL
// on Windows, over an in-process library in the native tests.
#include <cstdint>
#include <string>

#include "sensor_usb/tkr_protocol.h"

namespace qx::sensor {

class TkrApi {
 public:
  virtual ~TkrApi() = default;
  virtual std::int32_t OpenDevice(std::int32_t product) = 0;
  virtual std::int32_t OpenPipe(std::int32_t slot) = 0;
  virtual void CloseDevice(std::int32_t slot) = 0;
  virtual std::int32_t GetSensorInformation(std::int32_t slot, const tkr::SensorParams* p, tkr::SensorInfo* info) = 0;
  virtual std::int32_t GetXrayCorrectionImage(std::int32_t slot, std::uint8_t* buffer, std::uint32_t* count,
                                              const tkr::ImageRequest* request) = 0;
  virtual std::int32_t GetTrigPdData(std::int32_t slot, double seconds, std::uint16_t* samples, std::uint32_t* count,
                                     const tkr::SensorParams* p) = 0;
  virtual std::int32_t StopTrigPdData(std::int32_t slot, std::uint8_t* buffer, std::uint32_t* count,
                                      const tkr::SensorParams* p) = 0;
  virtual std::int32_t AbortBulkPipe(std::int32_t slot) = 0;
  // Simulation only: an exposure reaches the sensor with this identifier.
  virtual bool TriggerSimulatedExposure(std::uint16_t sensorId) = 0;
  // Simulation only: a raw image file the next exposure of this sensor delivers in place of
  // its frame (test images of any size); empty when none is waiting.
  virtual std::string TakeSimulatedImageFile(std::uint16_t) { return {}; }
};

}  // namespace qx::sensor
