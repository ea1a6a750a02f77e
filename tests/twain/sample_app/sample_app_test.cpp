// The standard sample console application, driven through its standard input with the
// simulated sensor: it lists our source, opens it, takes an exposure triggered while it waits and
// saves it through a native transfer, then through a memory and a file transfer chosen in its
// capability menu, at 8 and at 16 bits (native stays 8). ImageMagick reads every saved image at
// the size the host would get (after the test, run_and_identify.sh: ImageMagick is a Linux
// program).
//
// The console's dialogue, as it answers (each answer ends with the prompt "(h for help) > "):
//   cdsm          "Successfully opened the DSM"
//   lds           one line per source: "<n>: <ProductName> by <Manufacturer>"
//   pds<n>        the identity: "Manufacturer: ...", "ProductFamily: ...", "ProductName: ..."
//   cds<n>        "Data source successfully opened!" (a refusal: "app: Failed to open data
//                 source. The condition code is: ..."); it also asks for ICAP_FRAMES, which the
//                 source does not have, and says so ("Failed to get the capability: [ICAP_FRAMES]")
//   caps          the capability menu ("1 - ICAP_XFERMECH" ... "7 - ICAP_UNITS", "q - done
//                 negotiating"); a number shows the source's values ("<i> - <value>", "*" at the
//                 current one; it prints them for ICAP_BITDEPTH, none for ICAP_XFERMECH) and asks
//                 "set cap# > "; a value's position in the source's list sets it
//                 ("XferMech successfully set!") and shows the capability again; "q" goes back to
//                 the capability menu, "q" again to the main menu
//   scan          enables the source (with its window) and waits; then "app: Starting a
//                 TWSX_NATIVE transfer..." (TWSX_MEMORY, TWSX_FILE), and
//                 app: File "FROM_SCANNER_000001N.bmp" saved... (M.tif, F.tif) in its working
//                 folder, "app: DONE!"; a file transfer asks DAT_IMAGEFILEXFER with no data
//   xds, xdsm, q  closes the source, the manager, ends
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <fstream>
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
// The simulated sensor, and the debug log the test learns of the arming from.
const char* const kOptions[] = {"Simulate", "DebugLog"};

// The plug-in's data folder where no host is installed (as in the test's prefix).
std::string DataFolder() { return setup_test::ShellFolder(CSIDL_COMMON_APPDATA) + "\\QRT4400X"; }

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

// Lists a saved image for ImageMagick, which reads it once the test is done
// (run_and_identify.sh): "WIDTH HEIGHT BITS PATH".
void ListForIdentify(const std::string& listPath, const std::string& image, const ImageSize& expected) {
  std::ofstream list(listPath, std::ios::app);
  list << expected.Width << ' ' << expected.Height << ' ' << expected.Bits << ' ' << image << '\n';
}

// Where the console saves (its working folder): QX_SAMPLE_IMAGES, set by run_and_identify.sh.
std::string ImagesFolder() {
  char folder[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableA("QX_SAMPLE_IMAGES", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::string path(folder, n);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// The source's debug log (DebugLog = 1), the month's file in the plug-in's data folder, read
// from where it stood when the watch began: the source writes every report of the sensor there.
// Waits on the folder's change notifications.
class DebugLogWatch {
 public:
  explicit DebugLogWatch(std::string folder) : folder_(std::move(folder)) {
    SHCreateDirectoryExA(nullptr, folder_.c_str(), nullptr);
    start_ = Read();
  }
  // True when `text` was written after the watch began, within the limit.
  bool WaitFor(const std::string& text, DWORD timeoutMs) {
    win::UniqueChangeNotification change(FindFirstChangeNotificationA(
        folder_.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE));
    const DWORD start = GetTickCount();
    for (;;) {
      const std::string now = Read();
      if (now.size() > start_.size() && now.find(text, start_.size()) != std::string::npos) return true;
      const DWORD spent = GetTickCount() - start;
      if (spent >= timeoutMs) return false;
      // A change of the folder wakes the look at once; a second at most, should one not come.
      if (!change) return false;
      if (WaitForSingleObject(change.Get(), std::min<DWORD>(timeoutMs - spent, 1000)) == WAIT_OBJECT_0)
        FindNextChangeNotification(change.Get());
    }
  }

 private:
  // The newest log's text (the file's name carries the month).
  std::string Read() const {
    std::string newest;
    WIN32_FIND_DATAA found = {};
    win::UniqueFindHandle find(FindFirstFileA((folder_ + "\\QRT4400X_DebugLog_*.TXT").c_str(), &found));
    if (!find) return {};
    do
      if (newest.empty() || lstrcmpiA(found.cFileName, newest.c_str()) > 0) newest = found.cFileName;
    while (FindNextFileA(find.Get(), &found));
    return setup_test::ReadFile(folder_ + "\\" + newest);
  }

  std::string folder_;
  std::string start_;
};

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
    for (const char* option : kOptions) ASSERT_TRUE(setup_test::SetMachineString(kOptionsKey, option, "1"));
    images_ = ImagesFolder();
    ASSERT_FALSE(images_.empty()) << "QX_SAMPLE_IMAGES names no folder for the saved images";
    SHCreateDirectoryExA(nullptr, images_.c_str(), nullptr);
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
      for (const char* option : kOptions) RegDeleteValueA(key.Get(), option);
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
    ASSERT_TRUE(app_->Send("cds" + std::to_string(n)));
    ASSERT_TRUE(app_->WaitFor("Data source successfully opened!", kAnswerMs)) << app_->Output();
    ASSERT_TRUE(app_->WaitFor(kPrompt, kAnswerMs)) << app_->Output();
  }

  // Chooses a value in the console's capability menu: `item` is the capability's number in the
  // menu, `position` the value's place in the list the source gives (the console takes that,
  // whether or not it could print the list); `confirmation` the console's answer.
  void SetCapability(const std::string& item, const std::string& position, const std::string& confirmation) {
    ASSERT_TRUE(app_->Send("caps"));
    ASSERT_TRUE(app_->WaitFor(kPrompt, kAnswerMs)) << app_->Output();
    ASSERT_TRUE(app_->Send(item));
    ASSERT_TRUE(app_->WaitFor("set cap# > ", kAnswerMs)) << app_->Output();
    ASSERT_TRUE(app_->Send(position));
    ASSERT_TRUE(app_->WaitFor(confirmation, kAnswerMs)) << app_->Output();
    ASSERT_TRUE(app_->WaitFor("set cap# > ", kAnswerMs)) << app_->Output();
    // Back to the capability menu, then to the main menu.
    Command("q");
    Command("q");
  }

  // `scan`: the source arms the sensor, an exposure comes while the console waits, the image is
  // transferred `mechanism`-wise and saved; the saved file's name.
  std::string ScanOneExposure(const std::string& mechanism) {
    // The console enables the source without its window: the sensor's report in the source's
    // log says it is armed.
    DebugLogWatch log(DataFolder());
    if (!app_->Send("scan")) return {};
    if (!log.WaitFor("Activated sensor", kExposureMs)) {
      ADD_FAILURE() << "the source did not report the sensor armed:\n" << app_->Output();
      return {};
    }
    EXPECT_TRUE(tkr::sim::SendSimulatorCommand("expose 4001")) << "no simulated sensor listens";
    EXPECT_TRUE(app_->WaitFor("Starting a " + mechanism + " transfer", kExposureMs)) << app_->Output();
    // The console ends every scan, saved or failed, with "app: DONE!".
    if (!app_->WaitFor("app: DONE!", kExposureMs)) {
      ADD_FAILURE() << "the scan did not end:\n" << app_->Output();
      return {};
    }
    const std::string transfer = app_->Before();
    EXPECT_TRUE(app_->WaitFor(kPrompt, kAnswerMs)) << app_->Output();
    const std::string savedAs = "app: File \"";
    const std::size_t at = transfer.find(savedAs);
    if (at == std::string::npos) {
      ADD_FAILURE() << "nothing saved:\n" << transfer;
      return {};
    }
    const std::size_t name = at + savedAs.size();
    return transfer.substr(name, transfer.find('"', name) - name);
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
  // Each row sets what it names in the console's capability menu (a value's position in the
  // source's list: ICAP_XFERMECH native, memory, file; ICAP_BITDEPTH 8, 16), then scans one
  // exposure. Native transfers stay 8-bit whatever the bit depth.
  struct Transfer {
    const char* Mechanism;  // as the console names it
    const char* XferMech;   // null: as it is
    const char* BitDepth;   // null: as it is
    unsigned Bits;          // of the saved image
  };
  const Transfer transfers[] = {
      {"TWSX_NATIVE", nullptr, nullptr, 8}, {"TWSX_MEMORY", "1", nullptr, 8},  {"TWSX_FILE", "2", nullptr, 8},
      {"TWSX_FILE", nullptr, "1", 16},      {"TWSX_MEMORY", "1", nullptr, 16}, {"TWSX_NATIVE", "0", nullptr, 8},
  };
  for (const Transfer& t : transfers) {
    SCOPED_TRACE(std::string(t.Mechanism) + " at " + std::to_string(t.Bits) + " bits");
    if (t.XferMech) SetCapability("1", t.XferMech, "XferMech successfully set!");
    if (t.BitDepth) SetCapability("3", t.BitDepth, "BitDepth successfully set!");
    if (HasFatalFailure()) return;
    const std::string saved = ScanOneExposure(t.Mechanism);
    ASSERT_FALSE(saved.empty());
    const std::string path = SavedPath(saved);
    EXPECT_TRUE(setup_test::FileExists(path)) << path;
    ListForIdentify(images_ + "\\identify.txt", path, HostImageSize(t.Bits));
  }
  EXPECT_NE(Command("xds").find("Data source successfully closed"), std::string::npos) << app_->Output();
  EXPECT_NE(Command("xdsm").find("Successfully closed the DSM"), std::string::npos) << app_->Output();
}

}  // namespace
}  // namespace qx::twain_test
