// Capture end to end: the real plug-in with the simulated sensor, the test playing the host and
// driving the simulation from its own process. Arming and disarming, the deferred activation,
// capture disabled by the host, a cancelled arming, a host that vanishes, a shutdown while armed,
// and exposures that become images at the host.
#include <filesystem>
#include <fstream>

#include "outside/image/tiff_codec.h"
#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/records.h"
#include "sensor_usb/sim/sim_remote.h"
#include "tests/e2e/plugin_fixture.h"

namespace qx::testing {
namespace {

using host::Received;

class Capture : public PluginTest {
 protected:
  void SetUp() override {
    SetPluginOption("Simulate", "1");
    SetPluginOption("DebugLog", "1");
    for (const auto& [name, value] : Options()) SetPluginOption(name, value);
    PluginTest::SetUp();
  }
  void TearDown() override {
    PluginTest::TearDown();
    RemovePluginOption("Simulate");
    RemovePluginOption("DebugLog");
    for (const auto& option : Options()) RemovePluginOption(option.first);
  }
  virtual std::vector<std::pair<const char*, const char*>> Options() const { return {}; }

  void Command(std::int32_t code, std::uint32_t value) { ASSERT_EQ(host->Send4(code, value), -1); }
  void HostCommand(std::int32_t code) { Command(code, H32(host->Window())); }
  // Arms sensor 1 and waits until the sensor reports it armed.
  void Arm() {
    Command(cmd::ActivateCapture, 1);
    ASSERT_TRUE(WaitForStatus("32 Starting QRT4400X Plugin"));
    ASSERT_EQ(NextStatus(), "32 Ready for exposure!");
    ASSERT_EQ(NextStatus(), "64");
  }
  static bool Sim(const std::string& command) { return tkr::sim::SendSimulatorCommand(command.c_str()); }
  // The path of the debug log, from the announcement in the status box.
  std::string LogPath() {
    const std::string box = StatusBox(host->PluginWindow());
    const std::size_t at = box.find("Log to file: ");
    if (at == std::string::npos) return {};
    return box.substr(at + 13, box.find("\r\n", at) - at - 13);
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(Capture, ActivateArmsTheSensorAndStopDisarmsIt) {
  Handshake();
  Arm();
  HostCommand(cmd::StopCapture);
  EXPECT_EQ(NextStatus(), "32 Deactivating");
  EXPECT_EQ(NextStatus(), "16");  // the sensor reports it let go
}

TEST_F(Capture, AnActivationDuringAStopIsDeferredAndArmsOnceTheStopHasEnded) {
  Handshake();
  Arm();
  HostCommand(cmd::StopCapture);
  ASSERT_EQ(NextStatus(), "32 Deactivating");
  Command(cmd::ActivateCapture, 1);  // while the stop still waits for the sensors to settle
  EXPECT_TRUE(WaitForStatus("32 Reactivating"));
  EXPECT_TRUE(WaitForStatus("32 Ready for exposure!"));
  EXPECT_EQ(NextStatus(), "64");
}

TEST_F(Capture, CaptureDisabledByTheHostArmsNothingUntilEnabled) {
  Handshake();
  ASSERT_EQ(host->SendSettingsText("CAD"), -1);
  Command(cmd::ActivateCapture, 1);
  EXPECT_NE(WaitForPluginWindow("QxTimedMessage", "Capture is not enabled!"), nullptr);
  HostCommand(cmd::GetStatus);
  EXPECT_EQ(NextStatus(), "16");                 // nothing was armed
  ASSERT_EQ(host->SendSettingsText("CAE"), -1);  // with one sensor, enabling arms it
  EXPECT_TRUE(WaitForStatus("32 Ready for exposure!"));
  EXPECT_EQ(NextStatus(), "64");
}

TEST_F(Capture, AnArmingTheSensorCancelsSetsIdle) {
  Handshake();
  Command(cmd::ActivateCapture, 3);  // one sensor only: the component cancels with code 5
  EXPECT_TRUE(WaitForStatus("32 Ready for exposure!"));
  EXPECT_EQ(NextStatus(), "16");
  const std::string log = ReadAll(LogPath());
  EXPECT_NE(log.find("DeviceEvent: 2 Cancelled with code 5"), std::string::npos) << log;
}

TEST_F(Capture, AShutdownWhileArmedDisarmsClosesTheHardwareAndEnds) {
  Handshake();
  Arm();
  const std::string log = LogPath();
  HostCommand(cmd::ShutdownPlugin);
  EXPECT_EQ(NextStatus(), "32 Deactivating");
  EXPECT_TRUE(WaitForStatus("0"));
  EXPECT_EQ(WaitForPluginExit(), std::optional<DWORD>(0));
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find(": Closing hardware.\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 13), ": Shut down\r\n");
}

TEST_F(Capture, APlugInWhoseHostVanishesEndsByItself) {
  Handshake();  // the host enumerated: one missed watchdog tick (30 s) is enough
  host.reset();
  EXPECT_EQ(plugin->WaitForExit(120000), std::optional<DWORD>(0));
}

TEST_F(Capture, AnExposureBecomesAFinishedImageAtTheHostAndTheSensorIsArmedAgain) {
  Handshake();
  Arm();
  ASSERT_TRUE(Sim("expose 4001"));
  EXPECT_TRUE(WaitForStatus("32 Image captured"));
  Received image;
  ASSERT_TRUE(host->WaitForKind("image", 60000, &image));
  EXPECT_TRUE(image.Record.Valid);
  EXPECT_EQ(image.Code, cmd::ImageCapturedEx);
  EXPECT_EQ(image.Record.Field("id"), "1");
  EXPECT_EQ(image.Record.Field("width"), "1004");
  EXPECT_EQ(image.Record.Field("height"), "1494");
  EXPECT_EQ(image.Record.Field("sensor"), "1");
  EXPECT_EQ(image.Record.Field("tiff"), "1004x1494x8");
  // The file itself says that no X-ray sensor took it.
  EXPECT_EQ(image.Record.Field("tiff_description"), "SIMULATED");
  // The host confirms; the sensor is armed for the next exposure.
  Command(cmd::ImageStored, 1);
  EXPECT_TRUE(WaitForStatus("64"));
}

// The host stops capture around an exposure: the image is delivered all the same, and the sensor
// stays disarmed until the host asks again.
TEST_F(Capture, AStopAfterImageCapturedStillDeliversTheImageAndArmsNothing) {
  Handshake();
  const std::string log = LogPath();
  const std::size_t logStart = ReadAll(log).size();  // the log is the month's, shared by runs
  Arm();
  ASSERT_TRUE(Sim("expose 4001"));
  ASSERT_TRUE(WaitForStatus("32 Image captured"));
  HostCommand(cmd::StopCapture);
  Received image;
  ASSERT_TRUE(host->WaitForKind("image", 60000, &image));
  EXPECT_EQ(image.Record.Field("id"), "1");
  Command(cmd::ImageStored, 1);
  // Whatever came after the stop, nothing armed the sensor again: the only arming in this run's
  // part of the log is the first one, and the plug-in ends cleanly.
  HostCommand(cmd::ShutdownPlugin);
  EXPECT_EQ(WaitForPluginExit(), std::optional<DWORD>(0));
  const std::string text = ReadAll(log).substr(logStart);
  const std::string arming = "Activating QRT4400X Plugin Plugin";
  EXPECT_EQ(text.find(arming), text.rfind(arming)) << text;
  EXPECT_NE(text.find("Image sent, colorcount"), std::string::npos) << text;
}

TEST_F(Capture, AStopDuringTheReadOutStillDeliversTheImage) {
  Handshake();
  Arm();
  ASSERT_TRUE(Sim("expose 4001"));
  ASSERT_TRUE(WaitForStatus("32"));  // the sensor saw the exposure and reads it out
  HostCommand(cmd::StopCapture);
  Received image;
  ASSERT_TRUE(host->WaitForKind("image", 60000, &image));
  EXPECT_EQ(image.Record.Field("tiff"), "1004x1494x8");
  Command(cmd::ImageStored, 1);
  HostCommand(cmd::GetStatus);
  EXPECT_TRUE(WaitForStatus("16"));
  // Asked again, the sensor is armed again.
  Command(cmd::ActivateCapture, 1);
  EXPECT_TRUE(WaitForStatus("64"));
}

// A soak with a fixed seed: exposures one after the other, and after the sensor has seen each
// one the host stops capture, disables and enables it, floods GetStatus or does nothing. Every
// exposure reaches the host exactly once and in order, and the plug-in ends cleanly.
TEST_F(Capture, EveryExposureOfASoakReachesTheHostOnceAndInOrder) {
  Handshake();
  Arm();
  std::uint32_t seed = 20261213;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  constexpr int kExposures = 24;
  int delivered = 0;
  host->OnReceive([&](const Received& r) {
    if (r.Code != cmd::ImageCapturedEx) return;
    ++delivered;
    EXPECT_EQ(r.Record.Field("id"), std::to_string(delivered)) << "out of order or twice";
  });
  for (int i = 1; i <= kExposures; ++i) {
    SCOPED_TRACE("exposure " + std::to_string(i));
    ASSERT_TRUE(Sim("expose 4001"));
    ASSERT_TRUE(WaitForStatus("32"));  // the sensor saw it
    const std::uint32_t action = next() % 4;
    if (action == 1) HostCommand(cmd::StopCapture);
    if (action == 2) {
      ASSERT_EQ(host->SendSettingsText("CAD"), -1);
    }
    if (action == 3) {
      for (int n = 0; n < 20; ++n) HostCommand(cmd::GetStatus);
    }
    ASSERT_TRUE(host->PumpUntil([&] { return delivered >= i; }, 30000)) << "not delivered";
    Command(cmd::ImageStored, static_cast<std::uint32_t>(i));
    // Armed again for the next one: by itself, or because the host asks.
    if (action == 1) Command(cmd::ActivateCapture, 1);
    if (action == 2) {
      ASSERT_EQ(host->SendSettingsText("CAE"), -1);
    }
    StatusesSeen.clear();
    const bool armed = WaitForStatus("64", 60000);
    std::string seen;
    for (const std::string& s : StatusesSeen) seen += "[" + s + "] ";
    ASSERT_TRUE(armed) << "after action " << action << ": " << seen;
  }
  EXPECT_EQ(delivered, kExposures);
  HostCommand(cmd::ShutdownPlugin);
  EXPECT_EQ(WaitForPluginExit(), std::optional<DWORD>(0));
  host->OnReceive(nullptr);
}

// 12 and 16 bits end to end, with test images small enough for one window message under Wine.
class DeepImages : public Capture {
 protected:
  std::vector<std::pair<const char*, const char*>> Options() const override { return {{"Bitdepth", Bits()}}; }
  virtual const char* Bits() const = 0;
  void ExposeWithTestImage(std::uint32_t w, std::uint32_t h) {
    // Named as a raw file: fields 2 and 3 give the size.
    const auto path =
        std::filesystem::temp_directory_path() / ("test_image_" + std::to_string(w) + "_" + std::to_string(h) + ".raw");
    {
      std::ofstream out(path, std::ios::binary);
      for (std::uint32_t i = 0; i < w * h; ++i) {
        const std::uint16_t v = static_cast<std::uint16_t>(500 + (i * 37) % 2500);
        out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
      }
    }
    ASSERT_TRUE(Sim("image 4001 " + path.string()));
    ASSERT_TRUE(Sim("expose 4001"));
  }
};

class TwelveBits : public DeepImages {
  const char* Bits() const override { return "12"; }
};
class SixteenBits : public DeepImages {
  const char* Bits() const override { return "16"; }
};

// A host that answers 0 to the image: the send counts as failed. (A frame too large for one
// window message fails the same way on a real host; under Wine a message that large is not a
// dependable fixture, so the refusal is made by the host itself.)
class HostRefusesImages : public DeepImages {
  const char* Bits() const override { return "16"; }
};

TEST_F(TwelveBits, ATwelveBitImageArrivesInItsSixteenBitContainer) {
  Handshake();
  Arm();
  ExposeWithTestImage(200, 160);
  Received image;
  ASSERT_TRUE(host->WaitForKind("image", 60000, &image));
  EXPECT_EQ(image.Record.Field("width"), "200");
  EXPECT_EQ(image.Record.Field("height"), "154");
  EXPECT_EQ(image.Record.Field("tiff"), "200x154x16");
}

TEST_F(SixteenBits, ASixteenBitImageArrives) {
  Handshake();
  Arm();
  ExposeWithTestImage(200, 160);
  Received image;
  ASSERT_TRUE(host->WaitForKind("image", 60000, &image));
  EXPECT_EQ(image.Record.Field("tiff"), "200x154x16");
}

TEST_F(HostRefusesImages, ARefusedImageEndsInTheHostRefusedMessageAndStaysAsItsRawFile) {
  host->OnCopyData([](Received& r) -> LRESULT { return r.Record.Kind == "image" ? 0 : 1; });
  Handshake();
  Arm();
  const std::string log = LogPath();
  ExposeWithTestImage(200, 160);
  HWND dialog = WaitForPluginWindow("QxDlgBox", "The raw image stays in: ", 120000);
  ASSERT_NE(dialog, nullptr);
  // The log line follows the message: the hand-over shows it and returns, then the controller logs.
  const std::string marker = "Image not delivered; the raw image stays in ";
  std::string text;
  host->PumpUntil(
      [&] {
        text = ReadAll(log);
        return text.find(marker) != std::string::npos;
      },
      kReplyTimeoutMs);
  const std::size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string raw = text.substr(at + marker.size(), text.find("\r\n", at) - at - marker.size());
  EXPECT_NE(GetFileAttributesA(raw.c_str()), INVALID_FILE_ATTRIBUTES) << raw;
  // With the message still open, the host's shutdown ends the plug-in.
  HostCommand(cmd::ShutdownPlugin);
  EXPECT_EQ(WaitForPluginExit(), std::optional<DWORD>(0));
  host->OnCopyData(nullptr);
}

}  // namespace
}  // namespace qx::testing
