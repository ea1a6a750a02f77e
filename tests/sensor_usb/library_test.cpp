// The library's opening paths, transfers, commands and faults against the simulated sensor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "sensor_usb/sensor_library.h"
#include "sensor_usb/sim/simulated_sensor.h"
#include "tests/sensor_usb/watchdog.h"

namespace tkr {
namespace {

using sim::Fault;
using sim::SensorConfig;

// Passes every call to the simulator and records the command packets and read lengths.
class Recorder : public sim::SimBackend {
 public:
  std::vector<std::vector<std::uint8_t>> Written;
  std::vector<std::uint32_t> ReadLengths;
  std::uint32_t BeginWrite(UsbId u, std::uint8_t p, const std::uint8_t* d, std::uint32_t n) override {
    Written.emplace_back(d, d + n);
    return SimBackend::BeginWrite(u, p, d, n);
  }
  std::uint32_t BeginRead(UsbId u, std::uint8_t p, std::uint8_t* b, std::uint32_t n) override {
    ReadLengths.push_back(n);
    return SimBackend::BeginRead(u, p, b, n);
  }
};

// Counts the frame buffers in use; can refuse the n-th allocation.
class CountingFrames : public FrameAllocator {
 public:
  int Live = 0, Calls = 0, FailAt = -1;
  std::uint8_t* Allocate(std::size_t bytes) override {
    if (Calls++ == FailAt) return nullptr;
    ++Live;
    return new std::uint8_t[bytes];
  }
  void Release(std::uint8_t* p) override {
    --Live;
    delete[] p;
  }
};

class LibraryTest : public ::testing::Test {
 protected:
  Recorder sim;
  CountingFrames frames;
  Library lib{sim, kSensorVendorId, frames};
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kLargeFrame.ReadBytes, 0xEE);
  std::uint32_t count = 0;
  const SensorParams params{700, 500, {}, 100.0};
  ImageRequest Request(std::uint8_t mode = 1) {
    ImageRequest r{};
    r.Mode = mode;
    r.Params = params;
    return r;
  }
  int OpenOne(const SensorConfig& c = {}) {
    sim.AddSensor(c);
    const int slot = lib.OpenDevice(kSensorProductId);
    return lib.OpenPipe(slot);
  }
  // Runs a call that a silent sensor could block; one still blocked after the watchdog's limit
  // is freed by aborting every pipe and fails the test.
  void ExpectReturns(const std::function<void()>& call) {
    EXPECT_TRUE(test::ReturnsWithin(test::kWatchdogLimit, call, [this] { AbortAll(); }))
        << "released only by the watchdog";
  }
  void AbortAll() {
    for (int slot = 0; slot < kSlotCount; ++slot) lib.AbortBulkPipe(slot);
  }
  // The pipe time-outs that ended blocked reads after the first `before` of them.
  std::vector<std::uint32_t> TimedOutSince(std::size_t before) {
    const std::vector<std::uint32_t> all = sim.TimedOutReads();
    return {all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end()};
  }
  // Every slot free and every handle given back once all are closed.
  void ExpectNothingLeaks() {
    lib.Table().CloseAll();
    EXPECT_EQ(lib.Table().OpenCount(), 0);
    EXPECT_EQ(sim.OpenFiles(), 0);
    EXPECT_EQ(sim.OpenInterfaces(), 0);
    EXPECT_EQ(frames.Live, 0);
  }
};

TEST_F(LibraryTest, NoSensorLeavesEverySlotFree) {
  EXPECT_EQ(lib.OpenDevice(kSensorProductId), -1);
  EXPECT_EQ(lib.OpenTargetDevice(kSensorProductId, 4001), -1);
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, ForeignDevicesAreClosedAndTheirSlotFreed) {
  SensorConfig otherVendor, otherProduct;
  otherVendor.Vendor = 0x1234;
  otherProduct.Product = 0x4401;
  sim.AddSensor(otherVendor);
  sim.AddSensor(otherProduct);
  sim.AddSensor({});
  EXPECT_EQ(lib.OpenDevice(kSensorProductId), 2);  // interface number 2 goes to slot 2
  EXPECT_TRUE(lib.Table().Snapshot(0).Free());
  EXPECT_TRUE(lib.Table().Snapshot(1).Free());
  EXPECT_EQ(lib.Table().Snapshot(0).Path, "");
  EXPECT_EQ(sim.OpenFiles(), 1);
  EXPECT_EQ(lib.OpenDevice(kSensorProductId), -1);  // the one match is taken
  EXPECT_EQ(lib.OpenDevice(0x4401), 1);             // the low 16 bits of the product count
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, OpenPipeLearnsPipesAndRefusesWhatIsNotOurs) {
  EXPECT_EQ(lib.OpenPipe(-1), -1);
  EXPECT_EQ(lib.OpenPipe(5), 5);     // never opened: returned unchanged
  EXPECT_EQ(lib.OpenPipe(127), -1);  // not a slot
  EXPECT_EQ(lib.OpenPipe(-7), -1);
  const int slot = OpenOne();
  ASSERT_EQ(slot, 0);
  const Slot s = lib.Table().Snapshot(0);
  EXPECT_EQ(s.BulkOut[0], 0x01);
  EXPECT_EQ(s.BulkIn[0], 0x82);
  EXPECT_EQ(s.InterruptIn[0], 0x83);
  EXPECT_EQ(s.BulkOut[1], kNoPipe);
  EXPECT_EQ(s.EndpointCount, 3);
  EXPECT_EQ(lib.OpenPipe(0), 0);  // learning again does not pile up
  EXPECT_EQ(lib.Table().Snapshot(0).BulkOut[1], kNoPipe);

  SensorConfig iso, nine;
  iso.ExtraIsochronousPipe = true;
  nine.BulkInPipes = 9;
  for (const SensorConfig& c : {iso, nine}) {
    sim.AddSensor(c);
    const int d = lib.OpenDevice(kSensorProductId);
    ASSERT_GT(d, 0);
    EXPECT_EQ(lib.OpenPipe(d), -1);
    EXPECT_TRUE(lib.Table().Snapshot(d).Free());
  }
  EXPECT_EQ(lib.Table().OpenCount(), 1);
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, FullTableRefusesAtOnce) {
  for (int i = 0; i < kSlotCount + 1; ++i) sim.AddSensor({});
  for (int i = 0; i < kSlotCount; ++i) ASSERT_EQ(lib.OpenDevice(kSensorProductId), i);
  EXPECT_EQ(lib.OpenDevice(kSensorProductId), -1);
  lib.CloseDevice(40);
  EXPECT_EQ(lib.OpenDevice(kSensorProductId), 40);
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, OpenTargetDeviceKeepsOnlyTheWantedSensor) {
  SensorConfig a, b;
  a.SensorId = 11;
  b.SensorId = 22;
  sim.AddSensor(a);
  sim.AddSensor(b);
  EXPECT_EQ(lib.OpenTargetDevice(kSensorProductId, 22), 1);
  EXPECT_TRUE(lib.Table().Snapshot(0).Free());
  lib.CloseDevice(1);
  EXPECT_EQ(lib.OpenTargetDevice(kSensorProductId, 33), -1);
  EXPECT_EQ(lib.Table().OpenCount(), 0);
  // Two sensors with the wanted identifier: both stay open, the last is returned.
  sim.AddSensor(b);
  EXPECT_EQ(lib.OpenTargetDevice(kSensorProductId, 22), 2);
  EXPECT_FALSE(lib.Table().Snapshot(1).Free());
  EXPECT_TRUE(lib.Table().Snapshot(0).Free());
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, SlotsThatCannotBeUsedGiveInvalidHandle) {
  SensorInfo info{};
  for (int slot : {-1, 3, 127, 100000}) {
    EXPECT_EQ(lib.GetSensorInformation(slot, &params, &info), kInvalidHandle) << slot;
    EXPECT_EQ(lib.SuspendDevice(slot, 100), kInvalidHandle);
    EXPECT_EQ(lib.ResumeDevice(slot), kInvalidHandle);
    EXPECT_EQ(lib.AbortBulkPipe(slot), kInvalidHandle);
    lib.CloseDevice(slot);
  }
  // Opened but pipes not learnt yet: no pipe to use.
  sim.AddSensor({});
  ASSERT_EQ(lib.OpenDevice(kSensorProductId), 0);
  EXPECT_EQ(lib.GetSensorInformation(0, &params, &info), kInvalidHandle);
  EXPECT_EQ(lib.SuspendDevice(0, 2000), kOk);
  EXPECT_EQ(lib.ResumeDevice(0), kOk);
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, SensorInformationRoundTrip) {
  SensorConfig c;
  c.SensorId = 0xBEEF;
  c.Large = true;
  ASSERT_EQ(OpenOne(c), 0);
  SensorInfo info{};
  ASSERT_EQ(lib.GetSensorInformation(0, &params, &info), kOk);
  EXPECT_EQ(sim.Written.back(),
            (std::vector<std::uint8_t>{0xC8, 0x06, 0x02, 0xBC, 0x01, 0xF4, 0x00, 0x2D, 0xC6, 0xC0, 0xAB, 0xCD}));
  EXPECT_EQ(info.SensorId, 0xBEEF);
  EXPECT_EQ(info.Type & 0x80, 0x80);
  EXPECT_DOUBLE_EQ(info.T, 100.0);
  EXPECT_EQ(info.A, 700);
  EXPECT_FALSE(lib.LargeSensor());  // only the image reads set the flag
}

TEST_F(LibraryTest, TransferFaultsGiveTheirCodesAndLeaveTheSlotOpen) {
  struct Case {
    Fault fault;
    std::int32_t code;
  };
  const Case cases[] = {
      {Fault::Timeout, kTimeout},
      {Fault::ZeroBytePending, kIncomplete},
      {Fault::ZeroByteWrite, kIncomplete},
      {Fault::ShortAnswer, kIncomplete},
  };
  ASSERT_EQ(OpenOne(), 0);
  for (const Case& c : cases) {
    sim.SetFault(0, c.fault);
    SensorInfo info{};
    info.SensorId = 77;
    EXPECT_EQ(lib.GetSensorInformation(0, &params, &info), c.code) << int(c.fault);
    EXPECT_EQ(info.SensorId, 77);  // untouched
    EXPECT_FALSE(lib.Table().Snapshot(0).Free());
    sim.SetFault(0, Fault::None);
    ASSERT_EQ(lib.Table().FlushInPipe(0), kOk);  // whatever the fault left behind
    EXPECT_EQ(lib.GetSensorInformation(0, &params, &info), kOk);
    EXPECT_EQ(info.SensorId, 4001);
  }
  sim.SetFault(0, Fault::Disappear);
  SensorInfo info{};
  EXPECT_EQ(lib.GetSensorInformation(0, &params, &info), std::int32_t(syserr::kDeviceNotConnected));
  EXPECT_EQ(lib.OpenDevice(kSensorProductId), -1);
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, ImmediateTransfersMapTheirErrors) {
  SensorConfig c;
  c.PendingTransfers = false;
  ASSERT_EQ(OpenOne(c), 0);
  SensorInfo info{};
  EXPECT_EQ(lib.GetSensorInformation(0, &params, &info), kOk);
  // A read met by silence: the pipe's time-out.
  std::uint8_t b[16];
  std::uint32_t n = 99;
  EXPECT_EQ(lib.Table().ReadPipeSync(0, b, 16, n), kTimeout);
  EXPECT_EQ(n, 0u);
}

TEST_F(LibraryTest, ImageSizeFollowsTheSensorAndTheFlagSurvivesAFailedInformationRead) {
  SensorConfig large;
  large.Large = true;
  ASSERT_EQ(OpenOne(), 0);
  sim.AddSensor(large);
  ASSERT_EQ(lib.OpenPipe(lib.OpenDevice(kSensorProductId)), 1);
  const ImageRequest r = Request();

  ASSERT_EQ(lib.GetXrayImage(0, image.data(), &count, &r), kOk);
  EXPECT_EQ(sim.ReadLengths.back(), kSmallFrame.ReadBytes);
  EXPECT_EQ(count, kSmallFrame.CorrectedBytes);
  EXPECT_EQ(image[1], kFrameMarker);

  ASSERT_EQ(lib.GetXrayImage(1, image.data(), &count, &r), kOk);
  EXPECT_TRUE(lib.LargeSensor());
  EXPECT_EQ(sim.ReadLengths.back(), kLargeFrame.ReadBytes);
  EXPECT_EQ(count, kLargeFrame.CorrectedBytes);

  // The information answer comes short: the command is sent all the same, the flag stays.
  sim.SetFault(0, Fault::ShortAnswer);
  sim.Written.clear();
  EXPECT_EQ(lib.GetXrayImage(0, image.data(), &count, &r), kOk);
  EXPECT_TRUE(lib.LargeSensor());
  ASSERT_EQ(sim.Written.size(), 2u);
  EXPECT_EQ(sim.Written[1][1], 1);               // the mode
  EXPECT_EQ(count, kSmallFrame.CorrectedBytes);  // the small sensor's frame, short of the read size
}

TEST_F(LibraryTest, ForcedTriggerReadsWithTheSmallSizeBeforeAnyImageAndReportsTheDummy) {
  ASSERT_EQ(OpenOne(), 0);
  const ImageRequest r = Request(42);
  EXPECT_EQ(lib.ForceTrigAndGetDummy(0, image.data(), &count, &r), kDummyFrame);
  EXPECT_EQ(sim.Written.back()[1], kCmdForceTrigger);
  EXPECT_EQ(sim.ReadLengths.front(), kSmallFrame.ReadBytes);
  EXPECT_EQ(count, 16u);
}

TEST_F(LibraryTest, CorrectionRemovesTheDarkOffset) {
  ASSERT_EQ(OpenOne(), 0);
  const ImageRequest r = Request();
  const FrameGeometry& g = kSmallFrame;
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    return Le16(&image[kFrameHeaderBytes + 2 * (y * g.Width + x)]);
  };

  // Without an exposure only noise is left of the offset.
  ASSERT_EQ(lib.GetXrayCorrectionImage(0, image.data(), &count, &r), kOk);
  EXPECT_EQ(count, g.CorrectedBytes);
  EXPECT_LT(pixel(10, 10), 40);
  EXPECT_LT(pixel(500, 1400), 40);
  EXPECT_EQ(frames.Live, 0);
  // The reference command carries the first frame's tag minus 1: the tick count again.
  const auto& ref = sim.Written.back();
  EXPECT_EQ(ref[1], kCmdReferenceFrame);
  EXPECT_EQ(std::vector<std::uint8_t>(ref.begin() + 6, ref.end()),
            (std::vector<std::uint8_t>{0x00, 0x2D, 0xC6, 0xC0, 0xAB, 0xCD}));

  // With one: open air near the full exposure, teeth and bone darker.
  sim.TriggerExposure(0);
  ASSERT_EQ(lib.GetXrayCorrectionImage(0, image.data(), &count, &r), kOk);
  const int air = pixel(2, 2), tooth = pixel(g.Width * 55 / 100, g.Height * 3 / 10), bone = pixel(5, g.Height - 5);
  EXPECT_NEAR(air, sim::kFullExposure, 120);
  EXPECT_LT(tooth, air / 2);
  EXPECT_LT(bone, air * 3 / 4);
  EXPECT_EQ(image[g.CorrectedBytes - 2], 0xA5);  // the tail is copied too
  EXPECT_EQ(image[g.CorrectedBytes], 0xEE);      // and nothing behind it
}

TEST_F(LibraryTest, CorrectionFailuresFreeTheirBuffersAndCopyNothing) {
  ASSERT_EQ(OpenOne(), 0);
  const ImageRequest r = Request();
  struct Case {
    const char* name;
    Fault fault;
    int failAlloc;
    std::int32_t code;
  };
  const Case cases[] = {
      {"first buffer refused", Fault::None, 0, kNoMemory},
      {"second buffer refused", Fault::None, 1, kNoMemory},
      {"short frames", Fault::ShortFrame, -1, kIncomplete},
  };
  for (const Case& c : cases) {
    frames.Calls = 0;
    frames.FailAt = c.failAlloc;
    sim.SetFault(0, c.fault);
    EXPECT_EQ(lib.GetXrayCorrectionImage(0, image.data(), &count, &r), c.code) << c.name;
    EXPECT_EQ(frames.Live, 0) << c.name;
    EXPECT_EQ(image[1], 0xEE) << c.name;
    ASSERT_EQ(lib.Table().FlushInPipe(0), kOk);
  }
  // Pulled in the middle of the first frame: the pending read ends with an error.
  sim.AddSensor({});
  ASSERT_EQ(lib.OpenPipe(lib.OpenDevice(kSensorProductId)), 1);
  frames.FailAt = -1;
  sim.SetFault(1, Fault::DisappearDuringFrame);
  EXPECT_EQ(lib.GetXrayCorrectionImage(1, image.data(), &count, &r), kIncomplete);
  EXPECT_EQ(frames.Live, 0);
  EXPECT_EQ(image[1], 0xEE);
  EXPECT_FALSE(lib.Table().Snapshot(1).Free());  // the caller closes it
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, TriggerPhotodiodeSamplingAndItsDrain) {
  ASSERT_EQ(OpenOne(), 0);
  std::vector<std::uint16_t> samples(100, 0);
  ASSERT_EQ(lib.GetTrigPdData(0, 0.04, samples.data(), &count, &params), kOk);  // 83 samples
  EXPECT_EQ(sim.Written.back()[1], kCmdTrigPdStart);
  EXPECT_LT(samples[82], 500);
  EXPECT_EQ(samples[83], 0);
  sim.TriggerExposure(0);
  ASSERT_EQ(lib.GetTrigPdData(0, 0.01, samples.data(), &count, &params), kOk);
  EXPECT_GT(samples[0], 2000);

  std::uint8_t last[16];
  EXPECT_EQ(lib.StopTrigPdData(0, last, &count, &params), kOk);
  EXPECT_EQ(sim.Written.back()[1], kCmdTrigPdStop);
  EXPECT_EQ(count, 16u);
  EXPECT_EQ(last[1], 0x80);  // the stop's answer was the last packet before the silence
  // Stopping without a sampling still ends: the drain is bounded by the time-out.
  EXPECT_EQ(lib.StopTrigPdData(0, last, &count, &params), kOk);

  EXPECT_EQ(lib.GetTrigPdData(0, -1.0, samples.data(), &count, &params), kInvalidParameter);
  EXPECT_EQ(lib.GetTrigPdData(0, 1.0, nullptr, &count, &params), kInvalidParameter);
  EXPECT_EQ(lib.GetTrigPdData(0, 0.0, nullptr, &count, &params), kOk);
}

TEST_F(LibraryTest, EepromAndSerialWrites) {
  ASSERT_EQ(OpenOne(), 0);
  SensorInfo info{};
  const SensorParams p{1, 2, {}, 12000.0};
  ASSERT_EQ(lib.WriteEEPROM(0, &p, &info), kOk);
  EXPECT_EQ(sim.Written.back(),
            (std::vector<std::uint8_t>{0xC8, 0x05, 0x00, 0x01, 0x00, 0x02, 0x15, 0x75, 0x2A, 0x00, 0x12, 0x34}));
  EXPECT_DOUBLE_EQ(info.T, 12000.0);
  EXPECT_EQ(info.SensorId, 4001);

  SerialParams sp{};
  sp.Params = p;
  sp.SerialNo = 0x1357;
  ASSERT_EQ(lib.WriteSerialNo(0, &sp, &info), kOk);
  EXPECT_EQ(sim.Written.back()[10], 0x13);
  EXPECT_EQ(sim.Written.back()[11], 0x57);
  EXPECT_EQ(info.SensorId, 0x1357);
  ASSERT_EQ(lib.GetSensorInformation(0, &params, &info), kOk);
  EXPECT_EQ(info.SensorId, 0x1357);

  sim.SetFault(0, Fault::Timeout);
  info.A = 9;
  EXPECT_EQ(lib.WriteEEPROM(0, &p, &info), kTimeout);
  EXPECT_EQ(info.A, 9);
  EXPECT_EQ(lib.WriteEEPROM(0, nullptr, &info), kInvalidParameter);
}

TEST_F(LibraryTest, TargetOpenGivesUpOnASilentSensorWithinTheProbeBound) {
  SensorConfig quiet, answering;
  quiet.SensorId = 4001;
  answering.SensorId = 4002;
  sim.AddSensor(quiet);
  sim.AddSensor(answering);
  sim.SetFault(0, Fault::Silent);

  int slot = -2;
  ExpectReturns([&] { slot = lib.OpenTargetDevice(kSensorProductId, 4001); });
  EXPECT_EQ(slot, -1);  // not usable: closed like a sensor with another identifier
  // The probe's read was ended by the library's bound, not by the watchdog.
  EXPECT_EQ(sim.TimedOutReads(), std::vector<std::uint32_t>{Library::kProbeTimeoutMs});
  EXPECT_EQ(lib.Table().OpenCount(), 0);
  EXPECT_EQ(sim.OpenFiles(), 0);
  EXPECT_EQ(sim.OpenInterfaces(), 0);

  // The sensor that answers is still found beside the silent one, its pipe's time-out as the
  // probe found it, and it delivers images as before.
  ExpectReturns([&] { slot = lib.OpenTargetDevice(kSensorProductId, 4002); });
  ASSERT_EQ(slot, 1);
  EXPECT_TRUE(lib.Table().Snapshot(0).Free());
  EXPECT_EQ(sim.InPipeTimeout(1), 0u);
  EXPECT_EQ(sim.TimedOutReads().size(), 2u);
  const ImageRequest r = Request();
  sim.TriggerExposure(1);
  ASSERT_EQ(lib.GetXrayCorrectionImage(1, image.data(), &count, &r), kOk);
  EXPECT_EQ(count, kSmallFrame.CorrectedBytes);
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, ReadsTheLibraryStartsEndOnASilentSensorAndLeaveTheCallersTimeOut) {
  ASSERT_EQ(OpenOne(), 0);
  const ImageRequest r = Request();
  std::vector<std::uint16_t> samples(100, 0);
  std::uint8_t packet[16];
  SensorInfo info{};
  constexpr std::uint32_t kProbe = Library::kProbeTimeoutMs, kSampling = Library::kTrigPdTimeoutMs;
  const std::uint32_t kImage = Library::ImageTimeoutMs(r.Params.T);
  struct Case {
    const char* name;
    std::uint32_t callerTimeout;  // what the caller's earlier calls left on the pipe
    std::function<std::int32_t()> call;
    std::int32_t code;
    std::vector<std::uint32_t> endedBy;  // the pipe time-out that ended each read
    std::uint32_t timeoutAfter;
    Fault fault = Fault::Silent;
  };
  const Case cases[] = {
      {"information",
       kSampling,
       [&] { return lib.GetSensorInformation(0, &params, &info); },
       kTimeout,
       {kProbe},
       kSampling},
      {"correction image",
       0,
       [&] { return lib.GetXrayCorrectionImage(0, image.data(), &count, &r); },
       kTimeout,
       {kProbe},
       0},
      // Silent in the middle of the read-out: the frame read ends by the image bound.
      {"frame of the correction image",
       0,
       [&] { return lib.GetXrayCorrectionImage(0, image.data(), &count, &r); },
       kTimeout,
       {kImage},
       0,
       Fault::SilentDuringFrame},
      {"image",
       kSampling,
       [&] { return lib.GetXrayImage(0, image.data(), &count, &r); },
       kTimeout,
       {kProbe, kImage},
       kSampling},
      {"forced trigger",
       0,
       [&] { return lib.ForceTrigAndGetDummy(0, image.data(), &count, &r); },
       kTimeout,
       {kImage},
       0},
      {"photodiode sampling",
       0,
       [&] { return lib.GetTrigPdData(0, 0.01, samples.data(), &count, &params); },
       kIncomplete,
       {kSampling},
       kSampling},
      {"stop of the sampling",
       kSampling,
       [&] { return lib.StopTrigPdData(0, packet, &count, &params); },
       kOk,
       {kSampling},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(lib.Table().SetInPipeTimeout(0, c.callerTimeout), kOk);
    sim.SetFault(0, c.fault);
    const std::size_t before = sim.TimedOutReads().size();
    std::int32_t result = -1;
    ExpectReturns([&] { result = c.call(); });
    EXPECT_EQ(result, c.code);
    EXPECT_EQ(TimedOutSince(before), c.endedBy);
    EXPECT_EQ(sim.InPipeTimeout(0), c.timeoutAfter);
    EXPECT_FALSE(lib.Table().Snapshot(0).Free());  // the caller decides what becomes of the slot
    EXPECT_EQ(frames.Live, 0);
    EXPECT_EQ(image[1], 0xEE);  // nothing copied to the caller
    // The sensor speaks again; the stop drains what is left and clears the pipe's time-out.
    sim.SetFault(0, Fault::None);
    EXPECT_EQ(lib.StopTrigPdData(0, packet, &count, &params), kOk);
  }
  ExpectReturns([&] { EXPECT_EQ(lib.GetSensorInformation(0, &params, &info), kOk); });
  EXPECT_EQ(info.SensorId, 4001);
  ExpectNothingLeaks();
}

TEST_F(LibraryTest, ACallerCanEndAnImageReadOnASilentSensorBeforeItsBound) {
  // The image command's answer waits within its bound, and the caller can end it sooner by
  // aborting the pipe or closing the device.
  struct Case {
    const char* name;
    std::function<void()> release;
    bool slotKept;
  };
  const Case cases[] = {
      {"pipe aborted", [this] { lib.AbortBulkPipe(0); }, true},
      {"device closed", [this] { lib.CloseDevice(0); }, false},
  };
  const ImageRequest r = Request();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(OpenOne(), 0);
    sim.SetFault(int(sim.SensorCount()) - 1, Fault::Silent);
    const std::size_t before = sim.TimedOutReads().size();
    std::int32_t result = -1;
    test::BackgroundCall caller([&] { result = lib.GetXrayImage(0, image.data(), &count, &r); });
    // The size check ends by its bound; the command's answer then waits within the image bound.
    EXPECT_TRUE(sim.WaitForBlockedRead(Library::ImageTimeoutMs(r.Params.T), test::kWatchdogLimit));
    c.release();
    EXPECT_TRUE(caller.Join(test::kWatchdogLimit, [this] { AbortAll(); })) << "released only by the watchdog";
    EXPECT_EQ(result, kIncomplete);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(TimedOutSince(before), std::vector<std::uint32_t>{Library::kProbeTimeoutMs});
    EXPECT_EQ(lib.Table().Snapshot(0).Free(), !c.slotKept);
    lib.CloseDevice(0);
    sim.Clear();
  }
  ExpectNothingLeaks();
}

}  // namespace
}  // namespace tkr
