// The sensor access component over the in-process library and the simulated sensor: arming,
// simulated exposures, the raw files and the events in their order, on the caller's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "outside/sensor/queue_poster.h"
#include "outside/sensor/tenk_sensor.h"
#include "outside/sensor/tkr_direct.h"

namespace qx::sensor {
namespace {

namespace fs = std::filesystem;

class Recorder : public SensorEventSink {
 public:
  std::vector<std::string> Log;
  std::vector<std::string> Images;
  bool OnOtherThread = false;
  std::thread::id Ui = std::this_thread::get_id();
  void DeviceEvent(std::int32_t id, const std::string& text) override {
    OnOtherThread |= std::this_thread::get_id() != Ui;
    Log.push_back(std::to_string(id) + " " + text);
  }
  void DeviceImage(std::int32_t id, const std::string& path) override {
    OnOtherThread |= std::this_thread::get_id() != Ui;
    Log.push_back(std::to_string(id) + " image");
    Images.push_back(path);
  }
  bool Has(const std::string& entry) const { return std::find(Log.begin(), Log.end(), entry) != Log.end(); }
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        fs::temp_directory_path() / ("qx_sensor_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    component.reset();
    EXPECT_EQ(lib.Table().OpenCount(), 0);
    fs::remove_all(folder);
  }
  void Make(std::initializer_list<tkr::sim::SensorConfig> sensors) {
    for (const auto& c : sensors) sim.AddSensor(c);
    MakeWith(std::make_unique<DirectTkrApi>(lib, &sim));
  }
  // The component over this library access, with a fallback folder when one is given.
  void MakeWith(std::unique_ptr<TkrApi> api, const fs::path& fallback = {}) {
    auto p = std::make_unique<QueuePoster>();
    poster = p.get();
    component = std::make_unique<TenkSensor>(
        std::move(api), std::move(p), true, [] { return CaptureTime{2015, 9, 29, 7, 49, 29}; }, fallback.string());
    component->Advise(&events);
    component->Init(folder.string());
  }
  // Arms sensor 0, lets an exposure reach it and waits for the arming's last report.
  bool Expose(const std::string& last) {
    component->Activate(0);
    return WaitFor("0 Activated sensor") && component->TriggerSimulatedExposure(0) && WaitFor(last);
  }
  bool WaitFor(const std::string& entry) {
    return poster->RunUntil([&] { return events.Has(entry); });
  }

  tkr::sim::SimBackend sim;
  tkr::Library lib{sim};
  QueuePoster* poster = nullptr;
  Recorder events;
  fs::path folder;
  std::unique_ptr<TenkSensor> component;
};

tkr::sim::SensorConfig Sensor(std::uint16_t id, bool large = false) {
  tkr::sim::SensorConfig c;
  c.SensorId = id;
  c.Large = large;
  return c;
}

TEST_F(ComponentTest, EnumeratesSerialNumbersAndSizeClasses) {
  Make({Sensor(4001), Sensor(4002, true)});
  EXPECT_EQ(component->DeviceCount(), 2);
  EXPECT_EQ(component->GetSerialNo(0), "4001");
  EXPECT_EQ(component->GetSerialNo(1), "4002");
  EXPECT_EQ(component->GetSensorSize(0), 1);
  EXPECT_EQ(component->GetSensorSize(1), 2);
  EXPECT_EQ(component->GetSensorSize(2), 0);
  EXPECT_EQ(component->GetSerialNo(-1), "");
  EXPECT_EQ(lib.Table().OpenCount(), 2);
  component->ResetDevices();
  EXPECT_EQ(lib.Table().OpenCount(), 0);
  sim.SetFault(0, tkr::sim::Fault::Disappear);
  EXPECT_EQ(component->DeviceCount(), 1);  // enumerated afresh
  EXPECT_EQ(component->GetSerialNo(0), "4002");
}

TEST_F(ComponentTest, NoSensorAttached) {
  Make({});
  EXPECT_EQ(component->DeviceCount(), 0);
  component->Activate(0);
  EXPECT_TRUE(WaitFor("0 Cancelled with code 5"));
  EXPECT_FALSE(component->IsActive(-1));
  EXPECT_FALSE(component->TriggerSimulatedExposure(0));
}

TEST_F(ComponentTest, ExposureEndsInARawFileAndEventsInOrder) {
  struct Case {
    bool large;
    const char* name;
    std::uint32_t w, h;
  };
  for (const Case& c : {Case{false, "20150929_074929_1004_1500.raw", 1004, 1500},
                        Case{true, "20150929_074929_1300_1706.raw", 1300, 1706}}) {
    sim.Clear();
    events = Recorder{};
    Make({Sensor(c.large ? 4102 : 4101, c.large)});
    component->Activate(0);
    ASSERT_TRUE(WaitFor("0 Activated sensor"));
    EXPECT_TRUE(component->IsActive(-1));
    EXPECT_TRUE(component->IsActive(0));
    EXPECT_FALSE(component->IsActive(1));
    EXPECT_EQ(component->QueryStatus(), 1);
    ASSERT_TRUE(component->TriggerSimulatedExposure(0));
    ASSERT_TRUE(WaitFor("0 image"));
    EXPECT_EQ(events.Log, (std::vector<std::string>{"0 Activated sensor", "0 Image detected", "0 image"}));
    EXPECT_FALSE(events.OnOtherThread);
    ASSERT_EQ(events.Images.size(), 1u);
    const fs::path path(events.Images[0]);
    EXPECT_EQ(path.filename().string(), c.name);
    EXPECT_EQ(path.parent_path(), folder);
    EXPECT_EQ(fs::file_size(path), std::uintmax_t(c.w) * c.h * 2);
    // Open air at the top left, the dark offset gone.
    std::ifstream in(path, std::ios::binary);
    unsigned char px[2];
    in.read(reinterpret_cast<char*>(px), 2);
    EXPECT_NEAR(px[0] | (px[1] << 8), tkr::sim::kFullExposure, 150);
    EXPECT_FALSE(component->IsActive(-1));  // one exposure per arming
    EXPECT_FALSE(component->IsBusy(-1));
    component.reset();
  }
}

TEST_F(ComponentTest, ASimulatedExposureCanDeliverATestImageOfAnySize) {
  Make({Sensor(4001)});
  const fs::path test = folder / "test_image_10_20.raw";
  {
    std::ofstream out(test, std::ios::binary);
    for (int i = 0; i < 10 * 20; ++i) out.put(static_cast<char>(i)).put(0);
  }
  sim.SetNextImageFile(4001, test.string());
  component->Activate(0);
  ASSERT_TRUE(WaitFor("0 Activated sensor"));
  ASSERT_TRUE(component->TriggerSimulatedExposure(0));
  ASSERT_TRUE(WaitFor("0 image"));
  ASSERT_EQ(events.Images.size(), 1u);
  EXPECT_EQ(fs::path(events.Images[0]).filename().string(), "20150929_074929_10_20.raw");
  EXPECT_EQ(fs::file_size(events.Images[0]), 400u);
  // Only the next exposure: the one after it is a frame again.
  component->Activate(0);
  ASSERT_TRUE(poster->RunUntil([&] { return component->IsActive(0); }));
  ASSERT_TRUE(component->TriggerSimulatedExposure(0));
  ASSERT_TRUE(poster->RunUntil([&] { return events.Images.size() == 2; }));
  EXPECT_EQ(fs::path(events.Images[1]).filename().string(), "20150929_074929_1004_1500.raw");
}

TEST_F(ComponentTest, SecondImageInTheSameSecondGetsItsOwnFile) {
  Make({Sensor(4001)});
  for (int i = 0; i < 2; ++i) {
    component->Activate(0);
    ASSERT_TRUE(poster->RunUntil([&] { return component->IsActive(0); }));
    ASSERT_TRUE(component->TriggerSimulatedExposure(0));
    ASSERT_TRUE(poster->RunUntil([&] { return events.Images.size() == std::size_t(i + 1); }));
  }
  EXPECT_EQ(fs::path(events.Images[1]).filename().string(), "20150929_074929_1004_1500_2.raw");
}

TEST_F(ComponentTest, ArmingAndDisarmingReports) {
  Make({Sensor(4001)});
  component->Deactivate(-1);
  EXPECT_TRUE(WaitFor("-1 Operation cancelled, sensor not active"));
  component->Activate(0);
  component->Activate(0);
  EXPECT_TRUE(WaitFor("0 Sensor already active"));
  component->Deactivate(-1);
  EXPECT_TRUE(WaitFor("0 Deactivated sensor"));
  EXPECT_FALSE(component->IsActive(-1));
  EXPECT_EQ(events.Log.front(), "-1 Operation cancelled, sensor not active");
  EXPECT_TRUE(events.Images.empty());
}

TEST_F(ComponentTest, FaultsCancelWithTheirCode) {
  Make({Sensor(4001), Sensor(4002)});
  // Pulled while armed.
  component->Activate(0);
  ASSERT_TRUE(WaitFor("0 Activated sensor"));
  sim.SetFault(0, tkr::sim::Fault::Disappear);
  EXPECT_TRUE(WaitFor("0 Cancelled with code 1167"));
  EXPECT_FALSE(component->IsActive(-1));
  // Short frames: the image is detected but cannot be read.
  sim.SetFault(1, tkr::sim::Fault::ShortFrame);
  component->Activate(1);
  ASSERT_TRUE(WaitFor("1 Activated sensor"));
  component->TriggerSimulatedExposure(1);
  EXPECT_TRUE(WaitFor("1 Cancelled with code 3"));
  EXPECT_TRUE(events.Has("1 Image detected"));
  EXPECT_TRUE(events.Images.empty());
  EXPECT_TRUE(fs::is_empty(folder));
  // An unwritable folder.
  sim.AddSensor(Sensor(4003));
  component->ResetDevices();
  component->Init((folder / "missing").string());
  ASSERT_EQ(component->DeviceCount(), 2);
  component->Activate(1);
  ASSERT_TRUE(WaitFor("1 Activated sensor"));
  component->TriggerSimulatedExposure(1);
  EXPECT_TRUE(WaitFor("1 Cancelled with code 29"));
}

// The library access with the image read held until the test lets it go, as a long read-out.
class HeldReadApi : public DirectTkrApi {
 public:
  using DirectTkrApi::DirectTkrApi;
  std::int32_t GetXrayCorrectionImage(std::int32_t slot, std::uint8_t* buffer, std::uint32_t* count,
                                      const tkr::ImageRequest* request) override {
    std::unique_lock<std::mutex> g(lock_);
    reading_ = true;
    changed_.notify_all();
    changed_.wait(g, [this] { return released_; });
    g.unlock();
    return DirectTkrApi::GetXrayCorrectionImage(slot, buffer, count, request);
  }
  void Release() {
    std::lock_guard<std::mutex> g(lock_);
    released_ = true;
    changed_.notify_all();
  }
  bool WaitUntilReading() {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::seconds(60), [this] { return reading_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool reading_ = false;
  bool released_ = false;
};

TEST_F(ComponentTest, ArmingWhileAnImageIsReadOutDoesNotWaitForTheReadOut) {
  sim.AddSensor(Sensor(4001));
  sim.AddSensor(Sensor(4002));
  auto api = std::make_unique<HeldReadApi>(lib, &sim);
  HeldReadApi* held = api.get();
  MakeWith(std::move(api));

  component->Activate(0);
  ASSERT_TRUE(WaitFor("0 Activated sensor"));
  ASSERT_TRUE(component->TriggerSimulatedExposure(0));
  ASSERT_TRUE(held->WaitUntilReading());
  // The user-interface thread arms the other sensor while sensor 0 is still being read out: the
  // call must come back without waiting for the read (a watchdog ends the test otherwise).
  auto arming = std::async(std::launch::async, [&] { component->Activate(1); });
  const bool returned = arming.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  held->Release();
  arming.wait();
  ASSERT_TRUE(returned) << "Activate waited for the read-out";

  // The image already being read still arrives, and before the new arming's report.
  ASSERT_TRUE(WaitFor("1 Activated sensor"));
  const auto image = std::find(events.Log.begin(), events.Log.end(), "0 image");
  const auto armed = std::find(events.Log.begin(), events.Log.end(), "1 Activated sensor");
  ASSERT_NE(image, events.Log.end());
  EXPECT_LT(image, armed);
  EXPECT_TRUE(component->IsActive(1));
  EXPECT_FALSE(component->IsActive(0));
}

// An arming that finds the component idle is announced by the call itself: the report is
// already waiting for the user-interface thread when Activate returns, whenever the worker wakes.
TEST_F(ComponentTest, AnArmingOfAnIdleComponentIsAnnouncedWithoutTheWorker) {
  Make({Sensor(4001)});
  component->Activate(0);
  poster->RunPosted();
  EXPECT_EQ(events.Log, (std::vector<std::string>{"0 Activated sensor"}));
  EXPECT_TRUE(component->IsActive(0));
  // The worker does not announce it a second time.
  component->Deactivate(0);
  ASSERT_TRUE(WaitFor("0 Deactivated sensor"));
  EXPECT_EQ(events.Log, (std::vector<std::string>{"0 Activated sensor", "0 Deactivated sensor"}));
}

// Armings in quick succession go to the one worker in order: each arming's reports end before
// the next one's begin, and a reset with armings still queued comes back with all of them done.
TEST_F(ComponentTest, ArmingsInQuickSuccessionReportInOrder) {
  Make({Sensor(4001), Sensor(4002)});
  ASSERT_EQ(component->DeviceCount(), 2);
  for (int i = 0; i < 6; ++i) component->Activate(i % 2);
  ASSERT_TRUE(poster->RunUntil([&] { return events.Log.size() == 11; }));
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back(std::to_string(i % 2) + " Activated sensor");
    expected.push_back(std::to_string(i % 2) + " Deactivated sensor");
  }
  expected.push_back("1 Activated sensor");
  EXPECT_EQ(events.Log, expected);
  EXPECT_TRUE(component->IsActive(1));

  for (int i = 0; i < 4; ++i) component->Activate(i % 2);
  component->ResetDevices();
  EXPECT_FALSE(component->IsActive(-1));
  EXPECT_EQ(lib.Table().OpenCount(), 0);
  ASSERT_TRUE(poster->RunUntil([&] { return events.Log.size() == 20; }));
  EXPECT_EQ(events.Log.back(), "1 Deactivated sensor");
}

// The library access with a trigger photodiode that stays lit: every sampling sees the level of
// an exposure. From the second sampling on each one waits at a gate the test opens, so the test
// can stop the component while the exposure wait is under way.
class LitTriggerApi : public DirectTkrApi {
 public:
  using DirectTkrApi::DirectTkrApi;
  std::int32_t GetTrigPdData(std::int32_t slot, double seconds, std::uint16_t* samples, std::uint32_t* count,
                             const tkr::SensorParams* p) override {
    const std::int32_t r = DirectTkrApi::GetTrigPdData(slot, seconds, samples, count, p);
    const std::int64_t n = tkr::TrigPdSampleCount(seconds);
    std::fill(samples, samples + n, std::uint16_t(3000));
    std::unique_lock<std::mutex> g(lock_);
    if (++samplings_ >= 2) {
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(g, [this] { return open_; });
    }
    return r;
  }
  bool WaitUntilWaiting() {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::seconds(60), [this] { return waiting_; });
  }
  int Open() {
    std::lock_guard<std::mutex> g(lock_);
    open_ = true;
    changed_.notify_all();
    return samplings_;
  }
  int Samplings() {
    std::lock_guard<std::mutex> g(lock_);
    return samplings_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int samplings_ = 0;
  bool waiting_ = false;
  bool open_ = false;
};

class LitTriggerTest : public ComponentTest {
 protected:
  LitTriggerApi* Make() {
    sim.AddSensor(Sensor(4001));
    auto api = std::make_unique<LitTriggerApi>(lib, &sim);
    LitTriggerApi* lit = api.get();
    MakeWith(std::move(api));
    return lit;
  }
};

TEST_F(LitTriggerTest, AStopEndsTheExposureWaitWithinOneSampling) {
  LitTriggerApi* lit = Make();
  // The level never falls below the end threshold, and the integration time is the longest.
  component->SetEndThreshold(1);
  component->SetIntegrationTime(10000);
  component->Activate(0);
  ASSERT_TRUE(WaitFor("0 Image detected"));
  ASSERT_TRUE(lit->WaitUntilWaiting());
  component->Deactivate(-1);
  const int atStop = lit->Open();
  ASSERT_TRUE(WaitFor("0 Deactivated sensor"));
  EXPECT_LE(lit->Samplings(), atStop + 1);
  // The detected exposure is still read out and delivered, before the deactivation.
  ASSERT_EQ(events.Images.size(), 1u);
  EXPECT_EQ(events.Log,
            (std::vector<std::string>{"0 Activated sensor", "0 Image detected", "0 image", "0 Deactivated sensor"}));
}

TEST_F(ComponentTest, SettingsOutsideTheLimitsFallBackToTheDefaults) {
  Make({Sensor(4001)});
  struct Case {
    void (TenkSensor::*set)(std::int32_t);
    std::int32_t value;
    const char* text;
  };
  for (const Case& c : {
           Case{&TenkSensor::SetIncidentThreshold, 0,
                "-1 Incident threshold 0 is out of range (1 to 65535), using 700"},
           Case{&TenkSensor::SetIncidentThreshold, 70000,
                "-1 Incident threshold 70000 is out of range (1 to 65535), using 700"},
           Case{&TenkSensor::SetEndThreshold, -5, "-1 End threshold -5 is out of range (1 to 65535), using 500"},
           Case{&TenkSensor::SetIntegrationTime, 0, "-1 Integration time 0 is out of range (1 to 10000), using 100"},
           Case{&TenkSensor::SetIntegrationTime, 100000000,
                "-1 Integration time 100000000 is out of range (1 to 10000), using 100"},
       }) {
    ((*component).*c.set)(c.value);
    EXPECT_TRUE(WaitFor(c.text)) << c.text;
  }
  // Values within the limits are taken silently.
  const std::size_t reports = events.Log.size();
  component->SetIncidentThreshold(1);
  component->SetEndThreshold(65535);
  component->SetIntegrationTime(10000);
  component->Deactivate(-1);
  ASSERT_TRUE(WaitFor("-1 Operation cancelled, sensor not active"));
  EXPECT_EQ(events.Log.size(), reports + 1);
}

TEST_F(ComponentTest, AnIncidentThresholdOfZeroDoesNotDetectAtOnce) {
  Make({Sensor(4001)});
  component->SetIncidentThreshold(0);
  component->Activate(0);
  ASSERT_TRUE(WaitFor("0 Activated sensor"));
  // The resting level (about 120) stays below the default 700: only the exposure is detected.
  ASSERT_TRUE(component->TriggerSimulatedExposure(0));
  ASSERT_TRUE(WaitFor("0 image"));
  EXPECT_EQ(events.Log, (std::vector<std::string>{"-1 Incident threshold 0 is out of range (1 to 65535), using 700",
                                                  "0 Activated sensor", "0 Image detected", "0 image"}));
}

// The data folder does not take the image: it goes into the fallback folder (created), the
// user is told where, and the image still reaches the host from there.
TEST_F(ComponentTest, AnImageTheDataFolderDoesNotTakeIsKeptInTheFallbackFolder) {
  struct Case {
    const char* name;
    fs::path data;
  };
  { std::ofstream(folder / "a_file") << "x"; }
  for (const Case& c : {Case{"missing", folder / "missing"}, Case{"a file", folder / "a_file"}}) {
    SCOPED_TRACE(c.name);
    sim.Clear();
    events = Recorder{};
    sim.AddSensor(Sensor(4001));
    const fs::path fallback = folder / "Kept images" / c.name;
    MakeWith(std::make_unique<DirectTkrApi>(lib, &sim), fallback);
    component->Init(c.data.string());
    ASSERT_TRUE(Expose("0 image"));
    const std::string kept = (fallback / "20150929_074929_1004_1500.raw").string();
    EXPECT_EQ(events.Log, (std::vector<std::string>{"0 Activated sensor", "0 Image detected",
                                                    "0 Image kept in fallback folder: " + kept, "0 image"}));
    ASSERT_EQ(events.Images, std::vector<std::string>{kept});
    EXPECT_EQ(fs::file_size(kept), 1004u * 1500u * 2);
    component.reset();
  }
}

TEST_F(ComponentTest, WhenNeitherFolderTakesTheImageTheUserLearnsWhy) {
  sim.AddSensor(Sensor(4001));
  { std::ofstream(folder / "a_file") << "x"; }
  MakeWith(std::make_unique<DirectTkrApi>(lib, &sim), folder / "a_file" / "Kept images");
  component->Init((folder / "missing").string());
  ASSERT_TRUE(Expose("0 Cancelled with code 29"));
  ASSERT_EQ(events.Log.size(), 4u);
  EXPECT_EQ(events.Log[2].rfind("0 Image could not be written: ", 0), 0u) << events.Log[2];
  EXPECT_NE(events.Log[2].find("missing"), std::string::npos) << events.Log[2];
  EXPECT_NE(events.Log[2].find("Kept images"), std::string::npos) << events.Log[2];
  EXPECT_TRUE(events.Images.empty());
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

// The library access with a frame that the library calls whole but that stops early.
class ShortFrameApi : public DirectTkrApi {
 public:
  ShortFrameApi(tkr::Library& library, tkr::sim::SimBackend* sim, std::uint32_t bytes)
      : DirectTkrApi(library, sim), bytes_(bytes) {}
  std::int32_t GetXrayCorrectionImage(std::int32_t slot, std::uint8_t* buffer, std::uint32_t* count,
                                      const tkr::ImageRequest* request) override {
    const std::int32_t r = DirectTkrApi::GetXrayCorrectionImage(slot, buffer, count, request);
    *count = bytes_;
    return r;
  }

 private:
  std::uint32_t bytes_;
};

TEST_F(ComponentTest, AShortFrameIsKeptAsAnIncompleteImage) {
  sim.AddSensor(Sensor(4001));
  const fs::path fallback = folder / "Kept images";
  // The header, 100 samples and one byte of the next.
  MakeWith(std::make_unique<ShortFrameApi>(lib, &sim, std::uint32_t(tkr::kFrameHeaderBytes + 201)), fallback);
  ASSERT_TRUE(Expose("0 Cancelled with code 3"));
  const fs::path kept = fallback / "20150929_074929_incomplete.part";
  EXPECT_EQ(events.Log,
            (std::vector<std::string>{"0 Activated sensor", "0 Image detected",
                                      "0 Image incomplete, kept in: " + kept.string(), "0 Cancelled with code 3"}));
  EXPECT_TRUE(events.Images.empty());
  EXPECT_EQ(fs::file_size(kept), 200u);
  EXPECT_FALSE(image::ParseRawName(kept.string()).Width);  // never taken for a whole image
  // Nothing of it in the data folder.
  for (const auto& entry : fs::directory_iterator(folder)) EXPECT_TRUE(entry.is_directory()) << entry.path();
}

// A sensor that falls silent in the middle of its read-out: the read ends by the library's image
// bound with its time-out code, and a reset while the read is under way comes back at once.
TEST_F(ComponentTest, ASensorSilentInTheMiddleOfTheReadOutEndsInTheTimeOutCode) {
  Make({Sensor(4001)});
  sim.SetFault(0, tkr::sim::Fault::SilentDuringFrame);
  ASSERT_TRUE(Expose("0 Cancelled with code 17"));
  EXPECT_EQ(events.Log,
            (std::vector<std::string>{"0 Activated sensor", "0 Image detected", "0 Cancelled with code 17"}));
  EXPECT_EQ(sim.TimedOutReads().back(), tkr::Library::ImageTimeoutMs(100));
  EXPECT_FALSE(component->IsActive(-1));
  EXPECT_FALSE(component->IsBusy(-1));

  // Again, and the user-interface thread resets while the frame read is blocked.
  sim.SetFault(0, tkr::sim::Fault::None);
  sim.SetFault(0, tkr::sim::Fault::SilentDuringFrame);
  const std::size_t timedOut = sim.TimedOutReads().size();
  component->Activate(0);
  ASSERT_TRUE(WaitFor("0 Activated sensor"));
  ASSERT_TRUE(component->TriggerSimulatedExposure(0));
  ASSERT_TRUE(sim.WaitForBlockedRead(tkr::Library::ImageTimeoutMs(100), std::chrono::seconds(60)));
  auto reset = std::async(std::launch::async, [&] { component->ResetDevices(); });
  const bool returned = reset.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  sim.SetFault(0, tkr::sim::Fault::None);  // frees the read should the reset not have
  reset.wait();
  EXPECT_TRUE(returned) << "ResetDevices waited for the read";
  EXPECT_EQ(sim.TimedOutReads().size(), timedOut);  // ended by the reset, not by its bound
  EXPECT_EQ(lib.Table().OpenCount(), 0);
}

}  // namespace
}  // namespace qx::sensor
