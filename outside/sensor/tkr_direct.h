/*
 * Forwards each call of the sensor component's library interface unchanged to an in-process
 * tkr::Library. The two simulation calls go to the simulated backend when one was given. Without a
 * backend, an exposure trigger reports false and no test image file is ever waiting.
 */
#pragma once
// The sensor component's library access over an in-process tkr::Library, with the simulated
// sensor's exposure trigger when one is given. Used where no DLL is loaded (the native tests).
#include "outside/sensor/tkr_api.h"
#include "sensor_usb/sensor_library.h"
#include "sensor_usb/sim/simulated_sensor.h"

namespace qx::sensor {

class DirectTkrApi : public TkrApi {
 public:
  // Neither the library nor the backend is owned: both must outlive this object, and the backend
  // may be null.
  DirectTkrApi(tkr::Library& library, tkr::sim::SimBackend* sim) : lib_(library), sim_(sim) {}
  std::int32_t OpenDevice(std::int32_t product) override { return lib_.OpenDevice(product); }
  std::int32_t OpenPipe(std::int32_t slot) override { return lib_.OpenPipe(slot); }
  void CloseDevice(std::int32_t slot) override { lib_.CloseDevice(slot); }
  std::int32_t GetSensorInformation(std::int32_t slot, const tkr::SensorParams* p, tkr::SensorInfo* info) override {
    return lib_.GetSensorInformation(slot, p, info);
  }
  std::int32_t GetXrayCorrectionImage(std::int32_t slot, std::uint8_t* buffer, std::uint32_t* count,
                                      const tkr::ImageRequest* request) override {
    return lib_.GetXrayCorrectionImage(slot, buffer, count, request);
  }
  std::int32_t GetTrigPdData(std::int32_t slot, double seconds, std::uint16_t* samples, std::uint32_t* count,
                             const tkr::SensorParams* p) override {
    return lib_.GetTrigPdData(slot, seconds, samples, count, p);
  }
  std::int32_t StopTrigPdData(std::int32_t slot, std::uint8_t* buffer, std::uint32_t* count,
                              const tkr::SensorParams* p) override {
    return lib_.StopTrigPdData(slot, buffer, count, p);
  }
  std::int32_t AbortBulkPipe(std::int32_t slot) override { return lib_.AbortBulkPipe(slot); }
  // With no backend this is false, so the component sees the exposure as not delivered.
  bool TriggerSimulatedExposure(std::uint16_t sensorId) override { return sim_ && sim_->TriggerSensorId(sensorId); }
  std::string TakeSimulatedImageFile(std::uint16_t sensorId) override {
    // An empty string means no test image is waiting, so the sensor's own frame is used.
    return sim_ ? sim_->TakeNextImageFile(sensorId) : std::string();
  }

 private:
  tkr::Library& lib_;
  tkr::sim::SimBackend* sim_;
};

}  // namespace qx::sensor
