#include "outside/sensor/tenk_sensor.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "outside/image/bitmap.h"
#include "outside/image/raw_name.h"

#include "sensor_usb/sensor_library.h"

namespace qx::sensor {

namespace {
constexpr std::int32_t kWriteFault = 29;  // the raw file could not be written
constexpr std::int32_t kNoSuchSensor = tkr::kInvalidHandle;
}  // namespace

TenkSensor::TenkSensor(std::unique_ptr<TkrApi> api, std::unique_ptr<UiPoster> poster, bool simulate, Clock clock,
                       std::string fallbackFolder)
    : api_(std::move(api)),
      poster_(std::move(poster)),
      simulate_(simulate),
      clock_(std::move(clock)),
      fallback_(std::move(fallbackFolder)),
      worker_([this] { Serve(); }) {}

TenkSensor::~TenkSensor() {
  ResetDevices();
  {
    std::lock_guard<std::mutex> g(state_);
    quit_ = true;
    wake_.notify_all();
  }
  worker_.join();   // idle: the reset has waited for it
  poster_.reset();  // tasks not yet run are dropped
}

void TenkSensor::Serve() {
  // The component's one worker: the armings one after the other, so an older arming's last
  // report (its image, its deactivation) always goes out before the newer arming's first.
  std::unique_lock<std::mutex> g(state_);
  for (;;) {
    wake_.wait(g, [this] { return quit_ || !queue_.empty(); });
    if (quit_) return;
    Arming a = std::move(queue_.front());
    queue_.pop_front();
    working_ = true;
    g.unlock();
    Work(a);
    g.lock();
    working_ = false;
    idle_.notify_all();
  }
}

void TenkSensor::Init(const std::string& dataFolder) {
  std::lock_guard<std::mutex> g(state_);
  folder_ = dataFolder;
}

std::int32_t TenkSensor::Checked(const SettingLimit& limit, std::int32_t value) {
  if (value >= limit.Min && value <= limit.Max) return value;
  PostEvent(-1, std::string(limit.Name) + " " + std::to_string(value) + " is out of range (" +
                    std::to_string(limit.Min) + " to " + std::to_string(limit.Max) + "), using " +
                    std::to_string(limit.Default));
  return limit.Default;
}

void TenkSensor::SetIncidentThreshold(std::int32_t value) {
  value = Checked(kIncidentLimit, value);
  std::lock_guard<std::mutex> g(state_);
  incident_ = value;
}
void TenkSensor::SetEndThreshold(std::int32_t value) {
  value = Checked(kEndLimit, value);
  std::lock_guard<std::mutex> g(state_);
  end_ = value;
}
void TenkSensor::SetIntegrationTime(std::int32_t milliseconds) {
  milliseconds = Checked(kIntegrationLimit, milliseconds);
  std::lock_guard<std::mutex> g(state_);
  integrationMs_ = milliseconds;
}

tkr::SensorParams TenkSensor::Params() const {
  tkr::SensorParams p{};
  p.A = static_cast<std::uint16_t>(std::clamp(incident_, 0, 65535));
  p.B = static_cast<std::uint16_t>(std::clamp(end_, 0, 65535));
  p.T = double(std::max(integrationMs_, 0));
  return p;
}

void TenkSensor::Enumerate() {
  // Opens every attached sensor, learns its pipes and asks its identifier and size.
  std::lock_guard<std::mutex> u(usb_);
  tkr::SensorParams probe;
  {
    std::lock_guard<std::mutex> g(state_);
    probe = Params();
  }
  std::vector<Sensor> found;
  for (int i = 0; i < 127; ++i) {
    const std::int32_t slot = api_->OpenDevice(tkr::kSensorProductId);
    if (slot < 0) break;
    if (api_->OpenPipe(slot) != slot) continue;  // the library has closed it
    tkr::SensorInfo info{};
    if (api_->GetSensorInformation(slot, &probe, &info) != tkr::kOk) {
      api_->CloseDevice(slot);
      continue;
    }
    found.push_back({slot, info.SensorId, (info.Type & 0x80) != 0});
  }
  std::lock_guard<std::mutex> g(state_);
  sensors_ = std::move(found);
  enumerated_ = true;
}

std::int32_t TenkSensor::DeviceCount() {
  bool enumerated;
  {
    std::lock_guard<std::mutex> g(state_);
    enumerated = enumerated_;
  }
  if (!enumerated) Enumerate();
  std::lock_guard<std::mutex> g(state_);
  return static_cast<std::int32_t>(sensors_.size());
}

std::string TenkSensor::GetSerialNo(std::int32_t index) {
  DeviceCount();
  std::lock_guard<std::mutex> g(state_);
  if (index < 0 || index >= std::int32_t(sensors_.size())) return {};
  return std::to_string(sensors_[index].SensorId);
}

std::int32_t TenkSensor::GetSensorSize(std::int32_t index) {
  DeviceCount();
  std::lock_guard<std::mutex> g(state_);
  if (index < 0 || index >= std::int32_t(sensors_.size())) return 0;
  return sensors_[index].Large ? 2 : 1;
}

bool TenkSensor::IsActive(std::int32_t index) {
  std::lock_guard<std::mutex> g(state_);
  return active_ >= 0 && (index == -1 || index == active_);
}

bool TenkSensor::IsBusy(std::int32_t index) {
  std::lock_guard<std::mutex> g(state_);
  return busy_ && (index == -1 || index == active_);
}

std::int32_t TenkSensor::QueryStatus() {
  std::lock_guard<std::mutex> g(state_);
  return busy_ ? 2 : active_ >= 0 ? 1 : 0;
}

void TenkSensor::PostEvent(std::int32_t index, const std::string& text) {
  poster_->Post([this, index, text] {
    if (sink_) sink_->DeviceEvent(index, text);
  });
}

void TenkSensor::Activate(std::int32_t index) {
  const std::int32_t count = DeviceCount();
  {
    std::lock_guard<std::mutex> g(state_);
    if (active_ >= 0 && active_ == index) {
      PostEvent(index, kAlreadyActive);
      return;
    }
    // One armed sensor at a time: a new arming ends the previous one. The caller's thread never
    // waits for it (it may be in the middle of reading an image out): the arming is queued for
    // the worker, which takes it up once the previous one has let go.
    ++generation_;
    stop_ = false;
    if (index < 0 || index >= count) {
      active_ = -1;
      busy_ = false;
      PostEvent(index, kCancelledWithCode + std::to_string(kNoSuchSensor));
    } else {
      active_ = index;
      busy_ = false;
      // With the worker idle and nothing queued, every report of earlier armings has gone out:
      // the arming is announced here, before the worker can report anything of it, without
      // waiting for the worker to wake. Otherwise the worker announces it when it takes it up,
      // after the earlier armings' last reports.
      const bool announceNow = !working_ && queue_.empty();
      queue_.push_back({generation_, index, sensors_[index], Params(), folder_, announceNow});
      if (announceNow) PostEvent(index, kActivated);
    }
  }
  // Woken once the state is free: the worker does not wake only to wait for this call's lock.
  wake_.notify_all();
}

void TenkSensor::Deactivate(std::int32_t index) {
  std::lock_guard<std::mutex> g(state_);
  if (active_ < 0 || (index != -1 && index != active_)) {
    PostEvent(index, kNotActive);
    return;
  }
  stop_ = true;  // the worker reports "Deactivated sensor" when it has let go
  wake_.notify_all();
}

void TenkSensor::StopWorker() {
  std::unique_lock<std::mutex> g(state_);
  stop_ = true;
  ++generation_;
  wake_.notify_all();
  // Every sensor's pipes: a replaced arming may still be reading from another sensor.
  std::vector<std::int32_t> slots;
  for (const Sensor& sensor : sensors_) slots.push_back(sensor.Slot);
  const auto idle = [this] { return queue_.empty() && !working_; };
  // A read can block until the sensor answers (every frame read has its bound, but that can be
  // seconds): cut it short, and again should the worker have been between two transfers.
  while (!idle()) {
    g.unlock();
    for (std::int32_t slot : slots)
      if (slot >= 0) api_->AbortBulkPipe(slot);
    g.lock();
    idle_.wait_for(g, std::chrono::milliseconds(kAbortRepeatMs), idle);
  }
}

void TenkSensor::ResetDevices() {
  StopWorker();
  std::lock_guard<std::mutex> u(usb_);
  std::lock_guard<std::mutex> g(state_);
  for (const Sensor& s : sensors_) api_->CloseDevice(s.Slot);
  sensors_.clear();
  enumerated_ = false;
  active_ = -1;
  busy_ = false;
}

bool TenkSensor::TriggerSimulatedExposure(std::int32_t index) {
  if (!simulate_) return false;
  std::uint16_t id;
  {
    std::lock_guard<std::mutex> g(state_);
    if (index < 0 || index >= std::int32_t(sensors_.size())) return false;
    id = sensors_[index].SensorId;
  }
  return api_->TriggerSimulatedExposure(id);
}

void TenkSensor::Finish(std::uint64_t gen, std::int32_t index, const std::string& text, const std::string& imagePath) {
  {
    // An arming that a newer one has replaced leaves the state to the newer one; its report
    // (a deactivation, an image already read) still goes out, before the newer one's.
    std::lock_guard<std::mutex> g(state_);
    if (gen == generation_) {
      active_ = -1;
      busy_ = false;
    }
  }
  poster_->Post([this, index, text, imagePath] {
    if (!imagePath.empty() && sink_) sink_->DeviceImage(index, imagePath);
    if (!text.empty() && sink_) sink_->DeviceEvent(index, text);
  });
}

bool TenkSensor::ReadTestImage(const std::string& testImage, Image& image) {
  // A simulated exposure with a test image in place of the frame: its samples and size (from
  // its name) become the raw file, written and named as a frame would be.
  const image::RawName name = image::ParseRawName(testImage);
  if (!name.Width || !name.Height || !image::ValidDimensions(*name.Width, *name.Height)) return false;
  std::ifstream in(testImage, std::ios::binary);
  const std::size_t bytes = std::size_t(*name.Width) * *name.Height * 2;
  image.Samples.assign(bytes, 0);
  if (!in.read(reinterpret_cast<char*>(image.Samples.data()), static_cast<std::streamsize>(bytes))) return false;
  image.Width = *name.Width;
  image.Height = *name.Height;
  return true;
}

std::string TenkSensor::Keep(std::int32_t index, const std::string& folder, const Image& image) {
  const CaptureTime t = clock_();
  const WrittenFile first =
      WriteRawImage(folder, t, image.Width, image.Height, image.Samples.data(), image.Samples.size());
  if (!first.Path.empty()) return first.Path;
  // The data folder is missing, read-only or full: the image goes into our own folder, and the
  // user learns where it is before the image reaches the host from there.
  std::string reason = first.Error;
  if (!fallback_.empty()) {
    const WrittenFile kept = MakeFolders(fallback_) ? WriteRawImage(fallback_, t, image.Width, image.Height,
                                                                    image.Samples.data(), image.Samples.size())
                                                    : WrittenFile{{}, fallback_ + ": the folder could not be created"};
    if (!kept.Path.empty()) {
      PostEvent(index, kImageKeptPrefix + kept.Path);
      return kept.Path;
    }
    reason += "; " + kept.Error;
  }
  PostEvent(index, kImageNotWrittenPrefix + reason);
  return {};
}

void TenkSensor::KeepIncomplete(std::int32_t index, const std::uint8_t* samples, std::size_t bytes) {
  if (bytes == 0) return;  // nothing of the image arrived
  const WrittenFile kept = fallback_.empty()        ? WrittenFile{{}, "no fallback folder"}
                           : MakeFolders(fallback_) ? WriteIncompleteImage(fallback_, clock_(), samples, bytes)
                                                    : WrittenFile{{}, fallback_ + ": the folder could not be created"};
  PostEvent(index, kept.Path.empty() ? kImageNotWrittenPrefix + kept.Error : kImageIncompletePrefix + kept.Path);
}

void TenkSensor::Work(const Arming& arming) {
  const std::uint64_t gen = arming.Generation;
  const std::int32_t index = arming.Index;
  const Sensor sensor = arming.Target;
  tkr::SensorParams params = arming.Params;
  const std::string& folder = arming.Folder;
  if (!arming.Announced) PostEvent(index, kActivated);
  const std::int64_t n = tkr::TrigPdSampleCount(kPollSeconds);
  std::vector<std::uint16_t> samples(static_cast<std::size_t>(n));
  std::uint8_t packet[tkr::kAnswerBytes];
  std::uint32_t count = 0;
  auto stopRequested = [this, gen] {
    std::lock_guard<std::mutex> g(state_);
    return stop_ || gen != generation_;
  };
  // Samplings start at most every kPollPeriodMs: the pause fills only what the sampling left of
  // the period (nothing on a sensor whose sampling takes the whole period).
  auto pauseUntil = [this, gen](std::chrono::steady_clock::time_point next) {
    std::unique_lock<std::mutex> g(state_);
    wake_.wait_until(g, next, [this, gen] { return stop_ || gen != generation_; });
  };
  auto sample = [&](std::uint16_t& peak, std::uint16_t& last) {
    std::lock_guard<std::mutex> u(usb_);
    const std::int32_t r = api_->GetTrigPdData(sensor.Slot, kPollSeconds, samples.data(), &count, &params);
    peak = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
    last = samples.empty() ? 0 : samples.back();
    return r;
  };
  auto stopSampling = [&] {
    std::lock_guard<std::mutex> u(usb_);
    api_->StopTrigPdData(sensor.Slot, packet, &count, &params);
  };

  // Armed: wait for the photodiode to see the incident radiation.
  std::uint16_t peak = 0, last = 0;
  for (;;) {
    if (stopRequested()) {
      stopSampling();
      Finish(gen, index, kDeactivated, {});
      return;
    }
    const auto began = std::chrono::steady_clock::now();
    const std::int32_t r = sample(peak, last);
    if (r != tkr::kOk) {
      stopSampling();
      Finish(gen, index, kCancelledWithCode + std::to_string(r), {});
      return;
    }
    if (peak >= params.A) break;
    pauseUntil(began + std::chrono::milliseconds(kPollPeriodMs));
  }
  {
    std::lock_guard<std::mutex> g(state_);
    if (gen == generation_) busy_ = true;
  }
  PostEvent(index, kImageDetected);
  // The exposure lasts until the level falls below the end threshold, at most about the
  // integration time (in samplings; the sensor integrates on its own clock). A stop ends the
  // wait after the sampling under way, and the image is read out all the same: the dose has
  // been given, and dropping the image would mean exposing the patient again.
  const int most = 1 + int(std::min(params.T, double(kIntegrationLimit.Max)) / 1000.0 / kPollSeconds);
  for (int i = 0; i < most && last >= params.B && !stopRequested(); ++i)
    if (sample(peak, last) != tkr::kOk) break;
  stopSampling();

  const tkr::FrameGeometry& g = tkr::GeometryFor(sensor.Large);
  std::vector<std::uint8_t> frame(tkr::kLargeFrame.ReadBytes);
  tkr::ImageRequest request{};
  request.Mode = kImageMode;
  request.Params = params;
  std::int32_t r;
  {
    std::lock_guard<std::mutex> u(usb_);
    r = api_->GetXrayCorrectionImage(sensor.Slot, frame.data(), &count, &request);
  }
  const std::string stopText = stopRequested() ? kDeactivated : "";
  if (r != tkr::kOk) {
    Finish(gen, index, kCancelledWithCode + std::to_string(r), {});
    return;
  }
  // A frame that the library calls whole but that holds fewer bytes than the sensor's size is
  // short: what arrived is kept aside, never written out as a whole image.
  const std::size_t needed = g.CorrectedBytes;
  const std::size_t received = std::min<std::size_t>(count, frame.size());
  if (received < needed) {
    const std::size_t end = std::min(received, needed - tkr::kFrameTailBytes);
    KeepIncomplete(index, frame.data() + tkr::kFrameHeaderBytes,
                   end > tkr::kFrameHeaderBytes ? (end - tkr::kFrameHeaderBytes) & ~std::size_t(1) : 0);
    Finish(gen, index, kCancelledWithCode + std::to_string(tkr::kIncomplete), {});
    return;
  }
  Image image;
  const std::string testImage = simulate_ ? api_->TakeSimulatedImageFile(sensor.SensorId) : std::string();
  if (!testImage.empty()) {
    if (!ReadTestImage(testImage, image)) {
      PostEvent(index, kImageNotWrittenPrefix + testImage + ": not a readable test image");
      Finish(gen, index, kCancelledWithCode + std::to_string(kWriteFault), {});
      return;
    }
  } else {
    image.Width = g.Width;
    image.Height = g.Height;
    image.Samples.assign(frame.data() + tkr::kFrameHeaderBytes,
                         frame.data() + tkr::kFrameHeaderBytes + std::size_t(g.PixelCount()) * 2);
  }
  const std::string path = Keep(index, folder, image);
  if (path.empty()) {
    Finish(gen, index, kCancelledWithCode + std::to_string(kWriteFault), {});
    return;
  }
  Finish(gen, index, stopText, path);
}

}  // namespace qx::sensor
