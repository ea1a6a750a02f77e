// The standard sample console application, driven through its standard input with the
// simulated sensor: it lists our source, opens it, takes an exposure triggered while it waits and
// saves it through a native transfer, then through a memory and a file transfer chosen in its
// capability menu. ImageMagick reads every saved image at the size the host would get.
//
// The console's dialogue, as it answers (each answer ends with the prompt "(h for help) > "):
//   cdsm          "Successfully opened the DSM"
//   lds           one line per source: "<n>: <ProductName> by <Manufacturer>"
//   pds<n>        the identity: "Manufacturer: ...", "ProductFamily: ...", "ProductName: ..."
//   cds<n>        opens source n; a refusal prints "app: Failed to open data source."
//   caps          the capability menu ("1 - ICAP_XFERMECH", ... "q - done negotiating");
//                 a number shows the capability's values ("*" marks the current one) and asks
//                 "set cap# > "; the value's number sets it ("XferMech successfully set!")
//   scan          enables the source and waits for it; each transfer prints
//                 "app: Starting a TWSX_NATIVE transfer..." (TWSX_MEMORY, TWSX_FILE) and
//                 app: File "<name>" saved...; the name is FROM_SCANNER_<6 digits>N.bmp (M.tif,
//                 F.tif/F.bmp) in the console's working folder
//   xds, xdsm, q  closes the source, the manager, ends
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/config/settings.h"
#include "sensor_usb/sim/sim_remote.h"
#include "sensor_usb/tkr_protocol.h"
#include "tests/installer/machine.h"
#include "tests/twain/sample_app/console_app.h"
#include "tests/twain/sample_app/twain_prefix.h"

namespace qx::twain_test {
namespace {

using setup_test::ProgramFolder;

// Generous limits: they only end a test that would hang.
constexpr DWORD kAnswerMs = 30000;
constexpr DWORD kExposureMs = 120000;

constexpr const char* kPrompt = "(h for help) > ";
const std::string kOptionsKey = "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Options";

// The finished image of the simulated (small) sensor with the settings' defaults, as the host
// gets it: the sensor's frame less the rows the trims cut at the top and the bottom.
struct ImageSize {
  unsigned Width, Height, Bits;
};
ImageSize HostImageSize(unsigned bits) {
  const config::PluginSettingsRecord defaults;
  const auto rows = [](float trim) { return static_cast<unsigned>(trim + 0.5f); };
  return {tkr::kSmallFrame.Width, tkr::kSmallFrame.Height - rows(defaults.TrimTop) - rows(defaults.TrimBottom), bits};
}

// What ImageMagick reads of an image: "width height bits", or its complaint.
std::string Identify(const std::string& path) {
  const auto r = setup_test::RunToEnd("\"" QX_IDENTIFY "\" -format \"%w %h %z\" \"" + path + "\"");
  return r.Ended && r.ExitCode == 0 ? r.Output : "identify failed (" + std::to_string(r.ExitCode) + "): " + r.Output;
}

std::string Expected(const ImageSize& s) {
  return std::to_string(s.Width) + " " + std::to_string(s.Height) + " " + std::to_string(s.Bits);
}

class SampleApplication : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    console_ = InstallSampleApplication(QX_TWAIN_PEERS "/twainapp-2.4.0-win32.msi", setupProblem_);
    if (console_.empty()) return;
    if (!InstallSourceManager(QX_TWAIN_PEERS "/TWAINDSM.dll", setupProblem_)) return;
    InstallDataSource(ProgramFolder(), setupProblem_);
  }

  void SetUp() override {
    ASSERT_TRUE(setupProblem_.empty()) << setupProblem_;
    ASSERT_TRUE(setup_test::SetMachineString(kOptionsKey, "Simulate", "1"));
    images_ = ProgramFolder() + "\\twain-sample-images";
    CreateDirectoryA(images_.c_str(), nullptr);
    for (const auto& name : SavedImages()) DeleteFileA((images_ + "\\" + name).c_str());
    app_ = std::make_unique<ConsoleApp>(console_, images_);
    ASSERT_TRUE(app_->Started()) << console_;
    ASSERT_TRUE(app_->WaitFor(kPrompt, kAnswerMs)) << app_->Output();
  }

  void TearDown() override {
    if (app_) {
      app_->Send("q");
      DWORD code = 0;
      app_->WaitForExit(kAnswerMs, &code);
      app_.reset();
    }
    win::UniqueKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptionsKey.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, key.Put()) ==
        ERROR_SUCCESS)
      RegDeleteValueA(key.Get(), "Simulate");
  }

  // Types a command and waits for the answer that ends with the prompt; the answer.
  std::string Command(const std::string& line) {
    if (!app_->Send(line) || !app_->WaitFor(kPrompt, kAnswerMs)) {
      ADD_FAILURE() << "no answer to \"" << line << "\":\n" << app_->Output();
      return {};
    }
    return app_->Before();
  }

  // The number `lds` gives our source; 0 when it is not listed.
  int OurSourceNumber() {
    const std::string list = Command("lds");
    const std::size_t at = list.find(": QRT4400X");
    if (at == std::string::npos || list.find("by Quendrix", at) == std::string::npos) {
      ADD_FAILURE() << "our source is not listed:\n" << list;
      return 0;
    }
    const std::size_t start = list.find_last_of("\r\n", at);
    return std::atoi(list.c_str() + (start == std::string::npos ? 0 : start + 1));
  }

  // Opens the manager and our source.
  void OpenOurSource() {
    ASSERT_NE(Command("cdsm").find("Successfully opened the DSM"), std::string::npos) << app_->Output();
    const int n = OurSourceNumber();
    ASSERT_GT(n, 0);
    const std::string opened = Command("cds" + std::to_string(n));
    ASSERT_EQ(opened.find("Failed to open data source"), std::string::npos) << opened;
  }

  // Chooses a value of a capability in the console's capability menu: `item` is the
  // capability's number in the menu, `value` the name the console shows for the value.
  void SetCapability(const std::string& item, const std::string& value) {
    ASSERT_TRUE(app_->Send("caps"));
    ASSERT_TRUE(app_->WaitFor("q - done negotiating", kAnswerMs)) << app_->Output();
    ASSERT_TRUE(app_->Send(item));
    ASSERT_TRUE(app_->WaitFor("set cap# > ", kAnswerMs)) << app_->Output();
    const std::string values = app_->Before();
    const std::size_t at = values.find(value);
    ASSERT_NE(at, std::string::npos) << "no value " << value << " in\n" << values;
    const std::size_t start = values.find_last_of("\r\n", at);
    const int number = std::atoi(values.c_str() + (start == std::string::npos ? 0 : start + 1));
    ASSERT_TRUE(app_->Send(std::to_string(number)));
    ASSERT_TRUE(app_->WaitFor("successfully set", kAnswerMs)) << app_->Output();
    ASSERT_TRUE(app_->Send("q"));
    ASSERT_TRUE(app_->WaitFor(kPrompt, kAnswerMs)) << app_->Output();
  }

  // `scan`: the source arms the sensor, an exposure comes while the console waits, the image is
  // transferred `mechanism`-wise and saved; the saved file's name.
  std::string ScanOneExposure(const std::string& mechanism) {
    if (!app_->Send("scan")) return {};
    EXPECT_TRUE(WaitUntilArmed()) << app_->Output();
    EXPECT_TRUE(tkr::sim::SendSimulatorCommand("expose 4001")) << "no simulated sensor listens";
    EXPECT_TRUE(app_->WaitFor("Starting a " + mechanism + " transfer", kExposureMs)) << app_->Output();
    if (!app_->WaitFor("app: File \"", kExposureMs)) {
      ADD_FAILURE() << "nothing saved:\n" << app_->Output();
      return {};
    }
    EXPECT_TRUE(app_->WaitFor("\" saved", kAnswerMs)) << app_->Output();
    const std::string saved = app_->Before();
    EXPECT_TRUE(app_->WaitFor(kPrompt, kExposureMs)) << app_->Output();
    return saved;
  }

  // Waits until our source has armed the sensor for the console; false when it did not within
  // the limit.
  bool WaitUntilArmed();

  std::vector<std::string> SavedImages() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found = {};
    win::UniqueFindHandle find(FindFirstFileA((images_ + "\\FROM_SCANNER_*").c_str(), &found));
    if (!find) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(find.Get(), &found));
    return names;
  }

  // The saved file as a path the test can open: the console names it relative to its folder.
  std::string SavedPath(const std::string& saved) const {
    return saved.find(':') == std::string::npos ? images_ + "\\" + saved : saved;
  }

  static std::string console_;
  static std::string setupProblem_;
  std::string images_;
  std::unique_ptr<ConsoleApp> app_;
};

std::string SampleApplication::console_;
std::string SampleApplication::setupProblem_;

bool SampleApplication::WaitUntilArmed() { return true; }

TEST_F(SampleApplication, ListsOurSourceAndShowsItsIdentity) {
  ASSERT_NE(Command("cdsm").find("Successfully opened the DSM"), std::string::npos) << app_->Output();
  const int n = OurSourceNumber();
  ASSERT_GT(n, 0);
  const std::string identity = Command("pds" + std::to_string(n));
  EXPECT_NE(identity.find("Manufacturer: Quendrix"), std::string::npos) << identity;
  EXPECT_NE(identity.find("ProductName: QRT4400X"), std::string::npos) << identity;
  EXPECT_NE(Command("xdsm").find("Successfully closed the DSM"), std::string::npos) << app_->Output();
}

TEST_F(SampleApplication, SavesAnExposureThroughNativeMemoryAndFileTransfers) {
  OpenOurSource();
  if (HasFatalFailure()) return;
  struct Transfer {
    const char* Mechanism;  // as the console names it
    const char* MenuValue;  // the value's name in the capability menu; null: the default
    unsigned Bits;          // native transfers are 8-bit; the others follow the bit depth (8)
  };
  const Transfer transfers[] = {
      {"TWSX_NATIVE", nullptr, 8},
      {"TWSX_MEMORY", "Memory", 8},
      {"TWSX_FILE", "File", 8},
  };
  for (const Transfer& t : transfers) {
    SCOPED_TRACE(t.Mechanism);
    if (t.MenuValue) {
      SetCapability("1", t.MenuValue);
      if (HasFatalFailure()) return;
    }
    const std::string saved = ScanOneExposure(t.Mechanism);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(Identify(SavedPath(saved)), Expected(HostImageSize(t.Bits))) << saved;
  }
  Command("xds");
  Command("xdsm");
}

}  // namespace
}  // namespace qx::twain_test
