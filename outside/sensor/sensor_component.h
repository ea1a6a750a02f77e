#pragma once
// What the acquisition controller needs of a sensor access component: enumerate the attached
// sensors, take the exposure settings, arm one sensor, disarm, and report state changes and
// finished exposures as events. Sensors are addressed by a 0-based index; -1 means any or all.
// Every call and every event happens on the thread that created the component (the user-
// interface thread); events arrive through its message loop, never inside a call.
#include <cstdint>
#include <memory>
#include <string>

namespace qx::sensor {

// The texts a DeviceEvent carries when the state changes.
inline constexpr const char* kActivated = "Activated sensor";
inline constexpr const char* kAlreadyActive = "Sensor already active";
inline constexpr const char* kDeactivated = "Deactivated sensor";
inline constexpr const char* kNotActive = "Operation cancelled, sensor not active";
inline constexpr const char* kImageDetected = "Image detected";
inline constexpr const char* kCancelledWithCode = "Cancelled with code ";  // followed by the code
// Informational reports about an exposure the data folder could not take, each followed by a
// path or a reason: written to the fallback folder instead (its DeviceImage follows), only
// partly received (kept as it arrived), or not written anywhere.
inline constexpr const char* kImageKeptPrefix = "Image kept in fallback folder: ";
inline constexpr const char* kImageIncompletePrefix = "Image incomplete, kept in: ";
inline constexpr const char* kImageNotWrittenPrefix = "Image could not be written: ";

// The marker that every text and image of a simulated sensor carries where a person or the
// imaging host sees it (the sensor description, the status line, the About box, the TIFF), so
// that a demonstration image never passes for a patient's. The same in every language.
inline constexpr const char* kSimulatedMarker = "SIMULATED";
// A shown text (a status line, a sentence) led by the marker: "SIMULATED - " + text.
inline std::string MarkedSimulated(const std::string& text) { return std::string(kSimulatedMarker) + " - " + text; }

class SensorEventSink {
 public:
  virtual ~SensorEventSink() = default;
  // A state report (the texts above, others are informational).
  virtual void DeviceEvent(std::int32_t devId, const std::string& sLog) = 0;
  // One exposure is finished and written to the raw file `sPath`; devId is the sensor index.
  virtual void DeviceImage(std::int32_t devId, const std::string& sPath) = 0;
};

class SensorComponent {
 public:
  virtual ~SensorComponent() = default;

  // Connects the events (nullptr disconnects them).
  virtual void Advise(SensorEventSink* sink) = 0;

  // The folder the raw image files are written to.
  virtual void Init(const std::string& dataFolder) = 0;
  // Attached sensors; enumerates them on the first call after construction or ResetDevices.
  virtual std::int32_t DeviceCount() = 0;
  virtual std::string GetSerialNo(std::int32_t index) = 0;
  // Size class: 1 for the small sensor, 2 for the large one, 0 for an index that is no sensor.
  virtual std::int32_t GetSensorSize(std::int32_t index) = 0;

  virtual void SetIncidentThreshold(std::int32_t value) = 0;
  virtual void SetEndThreshold(std::int32_t value) = 0;
  virtual void SetIntegrationTime(std::int32_t milliseconds) = 0;

  // True while the sensor (any sensor for -1) is armed for an exposure.
  virtual bool IsActive(std::int32_t index) = 0;
  // True while an exposure is being read out.
  virtual bool IsBusy(std::int32_t index) = 0;
  // Arms one sensor; the outcome arrives as an event. One exposure per arming: after the
  // image the sensor is disarmed and the caller arms it again.
  virtual void Activate(std::int32_t index) = 0;
  virtual void Deactivate(std::int32_t index) = 0;
  // Disarms and lets go of every sensor; the next DeviceCount enumerates afresh.
  virtual void ResetDevices() = 0;
  // 0 idle, 1 a sensor is armed, 2 an exposure is being read out.
  virtual std::int32_t QueryStatus() = 0;

  // Simulation only: an X-ray exposure reaches the sensor. False when the component does not
  // simulate or the index is no sensor.
  virtual bool TriggerSimulatedExposure(std::int32_t index) = 0;
  // True when the sensors are the simulation's: the component was asked to simulate and the
  // simulated sensor library is what it loaded. Everything it reports then carries
  // kSimulatedMarker where it is shown.
  virtual bool Simulated() const = 0;
};

struct SensorComponentOptions {
  bool Simulate = false;  // use the simulated sensor library instead of the real one
  // Our own folder for an image the data folder does not take (missing, read-only, full) and for
  // the received part of a short frame; created when needed. Empty: no fallback.
  std::string FallbackFolder;
  // The folder of TKRUSB.dll and of the kit's "Kit" folder; empty: the program's own folder.
  std::string LibraryFolder;
};

#ifdef _WIN32
// The component over TKRUSB.dll (or TKRUSBSim.dll when simulating), delivering its events
// through a message-only window of the calling thread.
std::unique_ptr<SensorComponent> CreateSensorComponent(const SensorComponentOptions& options);
#endif

}  // namespace qx::sensor
