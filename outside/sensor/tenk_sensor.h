#pragma once
// The sensor access component in plain C++ over the sensor USB library. Arming a sensor queues
// the arming for the component's one worker thread, which samples the trigger photodiode until the level reaches the
// incident threshold, waits for it to fall below the end threshold, reads the corrected image, writes it as a raw file
// and reports it. Events go through the UI poster, so they reach the caller on its user-interface thread. An arming
// that finds the worker idle is announced ("Activated sensor") by Activate itself, so the report does not wait for the
// worker to be scheduled; the reports of all armings still go out in the order the armings were made.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/sensor/raw_file.h"
#include "outside/sensor/sensor_component.h"
#include "outside/sensor/tkr_api.h"
#include "outside/sensor/ui_poster.h"

namespace qx::sensor {

class TenkSensor : public SensorComponent {
 public:
  using Clock = std::function<CaptureTime()>;
  TenkSensor(std::unique_ptr<TkrApi> api, std::unique_ptr<UiPoster> poster, bool simulate,
             Clock clock = LocalCaptureTime, std::string fallbackFolder = {});
  ~TenkSensor() override;

  void Advise(SensorEventSink* sink) override { sink_ = sink; }
  void Init(const std::string& dataFolder) override;
  std::int32_t DeviceCount() override;
  std::string GetSerialNo(std::int32_t index) override;
  std::int32_t GetSensorSize(std::int32_t index) override;
  void SetIncidentThreshold(std::int32_t value) override;
  void SetEndThreshold(std::int32_t value) override;
  void SetIntegrationTime(std::int32_t milliseconds) override;
  bool IsActive(std::int32_t index) override;
  bool IsBusy(std::int32_t index) override;
  void Activate(std::int32_t index) override;
  void Deactivate(std::int32_t index) override;
  void ResetDevices() override;
  std::int32_t QueryStatus() override;
  bool TriggerSimulatedExposure(std::int32_t index) override;
  bool Simulated() const override { return simulate_; }

  // Trigger-photodiode sampling: the length of one sampling, and the period at which samplings
  // start while armed (the pause after a sampling is what it left of the period).
  static constexpr double kPollSeconds = 0.02;
  static constexpr int kPollPeriodMs = 20;
  // How often a reset aborts the pipes again while it waits for the worker to let go.
  static constexpr int kAbortRepeatMs = 50;
  static constexpr std::uint8_t kImageMode = 1;

  // The component's own limits of the exposure settings. A value outside them is replaced by
  // the default, with an informational DeviceEvent (index -1) that names the value: a threshold
  // of 0 would detect an image at once, one that the trigger cannot reach would never detect,
  // and an integration time beyond the sensor's 10 s would only lengthen the exposure wait.
  struct SettingLimit {
    const char* Name;
    std::int32_t Min, Max, Default;
  };
  static constexpr SettingLimit kIncidentLimit{"Incident threshold", 1, 65535, 700};
  static constexpr SettingLimit kEndLimit{"End threshold", 1, 65535, 500};
  static constexpr SettingLimit kIntegrationLimit{"Integration time", 1, 10000, 100};

 private:
  struct Sensor {
    std::int32_t Slot;
    std::uint16_t SensorId;
    bool Large;
  };
  // The value when it lies within the limit; the default otherwise, reported.
  std::int32_t Checked(const SettingLimit& limit, std::int32_t value);
  void Enumerate();
  struct Arming {
    std::uint64_t Generation;
    std::int32_t Index;
    Sensor Target;
    tkr::SensorParams Params;
    std::string Folder;
    bool Announced;  // "Activated sensor" went out when it was queued
  };
  // The worker thread: runs the queued armings in order until the component ends.
  void Serve();
  // Ends every arming, running or queued, and waits until the worker is idle.
  void StopWorker();
  void Work(const Arming& arming);
  // Ends the arming `gen`: reports the result on the UI thread.
  void Finish(std::uint64_t gen, std::int32_t index, const std::string& text, const std::string& imagePath);
  void PostEvent(std::int32_t index, const std::string& text);
  tkr::SensorParams Params() const;
  struct Image {
    std::uint32_t Width = 0, Height = 0;
    std::vector<std::uint8_t> Samples;
  };
  static bool ReadTestImage(const std::string& testImage, Image& image);
  // Writes the image into `folder`, else into the fallback folder (reported); its path, or
  // empty when neither could take it (reported).
  std::string Keep(std::int32_t index, const std::string& folder, const Image& image);
  // Keeps the samples of a short frame in the fallback folder (reported).
  void KeepIncomplete(std::int32_t index, const std::uint8_t* samples, std::size_t bytes);

  std::unique_ptr<TkrApi> api_;
  std::unique_ptr<UiPoster> poster_;
  const bool simulate_;
  Clock clock_;
  const std::string fallback_;       // our own folder for images the data folder does not take
  SensorEventSink* sink_ = nullptr;  // used on the UI thread only

  std::mutex usb_;  // one transfer at a time: the library shares one overlapped structure
  mutable std::mutex state_;
  std::condition_variable wake_;
  std::string folder_;
  std::int32_t incident_ = kIncidentLimit.Default, end_ = kEndLimit.Default, integrationMs_ = kIntegrationLimit.Default;
  bool enumerated_ = false;
  std::vector<Sensor> sensors_;
  std::int32_t active_ = -1;  // the armed sensor
  bool busy_ = false;         // reading out
  bool stop_ = false;
  std::uint64_t generation_ = 0;  // the current arming; an older one stops when it changes
  std::deque<Arming> queue_;      // armings the worker has not taken up yet
  bool working_ = false;          // the worker is running an arming
  bool quit_ = false;             // the component ends: the worker returns
  std::condition_variable idle_;  // the worker finished an arming
  std::thread worker_;            // last member: started when everything it uses is there
};

}  // namespace qx::sensor
