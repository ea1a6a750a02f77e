// Our source driven through the standard manager by a TWAIN application of the tests' own, with
// the simulated sensor: the capability table, acquisitions by each transfer, the window both
// ways, cancel, a sensor pulled out, and a second application while the first holds the source.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "outside/sensor/sensor_claim_win32.h"
#include "sensor_usb/sim/sim_remote.h"
#include "tests/config/win_helpers.h"
#include "tests/twain/twain_session.h"
#include "twain/capabilities.h"

namespace qx::testing {
namespace {

// The finished image of the simulated small sensor: 1004 x 1500 less the 3 + 3 trimmed rows,
// as the host gets it.
constexpr TW_INT32 kWidth = 1004;
// The sensor's 1500 rows less 3 + 3 trimmed rows: 1500 - 6 = 1494.
constexpr TW_INT32 kHeight = 1494;
// Passed to the simulator in its "expose" and "add" commands.
constexpr const char kSensorId[] = "4001";
constexpr const char kHostPreferences[] = "SOFTWARE\\Quendrix AB\\Quendrix 3\\Preferrences";

// The argument with which this program plays a second application that only tries to open the
// source; its exit code is the condition it got (0 when it opened).
constexpr const char kOpenOnly[] = "--open-only";

// Does nothing if the key cannot be created. The source's window texts checked below follow this
// Language value.
void SetLanguage(const char* language) {
  HKEY raw = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kHostPreferences, 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr) !=
      ERROR_SUCCESS)
    return;
  win::UniqueKey key(raw);
  RegSetValueExA(key.Get(), "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(language),
                 static_cast<DWORD>(std::strlen(language) + 1));
}

bool Sim(const std::string& line) { return tkr::sim::SendSimulatorCommand(line.c_str()); }

class TwainSource : public ::testing::Test {
 protected:
  // Each test gets a new version-2 session with the manager open and the source found but not yet
  // opened.
  void SetUp() override {
    SetLanguage("English");
    ASSERT_TRUE(app.OpenManager());
    ASSERT_TRUE(app.FindSource()) << "the manager does not list our source";
  }
  void Open() {
    // On failure, prints the manager's condition, which explains why the open was refused.
    ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS) << "condition " << app.ManagerCondition();
    ASSERT_TRUE(app.CallbackRegistered());
  }

  void SetOne(TW_UINT16 id, TW_UINT16 type, TW_UINT32 value, TW_UINT16 expected = TWRC_SUCCESS) {
    // The container comes from the session's allocator, so the source reads memory the manager
    // handed out. It is freed after the call whatever the result.
    TW_CAPABILITY cap{id, TWON_ONEVALUE, app.Allocate(sizeof(TW_ONEVALUE))};
    auto* one = static_cast<TW_ONEVALUE*>(app.Lock(cap.hContainer));
    one->ItemType = type;
    one->Item = value;
    app.Unlock(cap.hContainer);
    EXPECT_EQ(app.Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), expected) << "cap " << id << " = " << value;
    app.Free(cap.hContainer);
  }
  // The current value of a capability (GETCURRENT); ~0 when it failed.
  TW_UINT32 Current(TW_UINT16 id) {
    TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
    // The source allocates the container and it is freed here. For 16-bit item types only the low
    // word is kept, so an INT16 value of -1 reads as 0xffff, which is why the table lists
    // CAP_XFERCOUNT's default as 0xffff. FIX32 and INT32 values are kept whole.
    if (app.Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap) != TWRC_SUCCESS || !cap.hContainer) return ~0u;
    const auto* one = static_cast<const TW_ONEVALUE*>(app.Lock(cap.hContainer));
    TW_UINT32 v = one->ItemType == TWTY_FIX32 || one->ItemType == TWTY_INT32 ? one->Item : one->Item & 0xffff;
    app.Unlock(cap.hContainer);
    app.Free(cap.hContainer);
    return v;
  }
  // Enabled (without the window unless asked) and an exposure taken: state 6.
  void EnableAndExpose(bool showUI = false) {
    // Enable takes the source to state 5. The simulator's exposure then makes the source send
    // MSG_XFERREADY, which WaitFor takes.
    ASSERT_EQ(app.Enable(showUI), TWRC_SUCCESS) << "condition " << app.Condition();
    ASSERT_TRUE(Sim(std::string("expose ") + kSensorId)) << "the simulation takes no commands";
    ASSERT_TRUE(app.WaitFor(MSG_XFERREADY)) << "no MSG_XFERREADY after the exposure";
  }
  void ExpectImageInfo(TW_INT16 bits) {
    TW_IMAGEINFO info{};
    ASSERT_EQ(app.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    const TW_INT32 width = info.ImageWidth, height = info.ImageLength;
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(info.BitsPerPixel, bits);
    EXPECT_EQ(info.PixelType, TWPT_GRAY);
    EXPECT_EQ(info.XResolution.Whole, 1270);
  }
  void EndTransferAndDisable() {
    TW_PENDINGXFERS pending{};
    // A count of 0 after MSG_ENDXFER means the exposure gave exactly one image. Disable then
    // returns the source to state 4.
    EXPECT_EQ(app.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  }
  // The source's window while it shows; null otherwise.
  static HWND SourceWindow() { return FindWindowA("QxTwainReady", nullptr); }

  TwainSession app;
};

TEST_F(TwainSource, IsListedWithItsIdentityAndOpensAndCloses) {
  // Read from the manager's list before the source is opened.
  const TW_IDENTITY& id = app.Source();
  EXPECT_STREQ(id.Manufacturer, "Quendrix");
  EXPECT_STREQ(id.ProductFamily, "QRT4400X");
  EXPECT_EQ(id.ProtocolMajor, 2);
  EXPECT_TRUE(id.SupportedGroups & DF_DS2);
  EXPECT_TRUE(id.SupportedGroups & DG_IMAGE);
  Open();
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
}

TEST_F(TwainSource, CapabilityTableGetSetResetAndRefusals) {
  Open();
  struct Case {
    // Each row goes through the same sequence: GET, the default read by GETCURRENT, a SET that is
    // taken, a SET that is refused with TWCC_BADVALUE and leaves the taken value in place, and a
    // RESET back to the default.
    TW_UINT16 Cap;
    TW_UINT16 Type;
    TW_UINT32 Default;
    TW_UINT32 Taken;    // a value SET takes (the default again for a capability with one value)
    TW_UINT32 Refused;  // a value SET refuses
  };
  const TW_UINT32 dpi = twain::Fix32Bits(1270);
  // For example, CAP_XFERCOUNT starts at 0xffff (a masked -1), accepts 1 and refuses 0.
  const Case cases[] = {
      {CAP_XFERCOUNT, TWTY_INT16, 0xffff, 1, 0},
      {CAP_INDICATORS, TWTY_BOOL, 1, 0, 2},
      {ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE, TWSX_FILE, TWSX_MEMFILE},
      {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY, TWPT_GRAY, TWPT_RGB},
      {ICAP_BITDEPTH, TWTY_UINT16, 8, 16, 12},
      {ICAP_COMPRESSION, TWTY_UINT16, TWCP_NONE, TWCP_NONE, TWCP_GROUP4},
      {ICAP_UNITS, TWTY_UINT16, TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS},
      {ICAP_XRESOLUTION, TWTY_FIX32, dpi, dpi, twain::Fix32Bits(300)},
      {ICAP_YRESOLUTION, TWTY_FIX32, dpi, dpi, twain::Fix32Bits(2540)},
      {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_TIFF, TWFF_BMP, TWFF_PNG},
      {ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_CHOCOLATE, TWPF_CHOCOLATE, TWPF_VANILLA},
      {ICAP_PLANARCHUNKY, TWTY_UINT16, TWPC_CHUNKY, TWPC_CHUNKY, TWPC_PLANAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cap 0x" << std::hex << c.Cap);
    TW_CAPABILITY get{c.Cap, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(app.Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &get), TWRC_SUCCESS);
    EXPECT_TRUE(get.hContainer);
    app.Free(get.hContainer);
    EXPECT_EQ(Current(c.Cap), c.Default);
    SetOne(c.Cap, c.Type, c.Taken);
    EXPECT_EQ(Current(c.Cap), c.Taken);
    SetOne(c.Cap, c.Type, c.Refused, TWRC_FAILURE);
    EXPECT_EQ(app.Condition(), TWCC_BADVALUE);
    EXPECT_EQ(Current(c.Cap), c.Taken);
    TW_CAPABILITY reset{c.Cap, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(app.Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &reset), TWRC_SUCCESS);
    // RESET may or may not return a container, so it is freed only when one came back.
    if (reset.hContainer) app.Free(reset.hContainer);
    EXPECT_EQ(Current(c.Cap), c.Default);
  }
  // The read-only ones: the device's facts.
  EXPECT_EQ(Current(CAP_DEVICEONLINE), 1u);
  EXPECT_EQ(Current(CAP_UICONTROLLABLE), 1u);
  // 1004 / 1270 ≈ 0.7906 inch wide and 1494 / 1270 ≈ 1.1764 inch high, to within 0.001.
  EXPECT_NEAR(twain::Fix32Value(Current(ICAP_PHYSICALWIDTH)), kWidth / 1270.0, 0.001);
  EXPECT_NEAR(twain::Fix32Value(Current(ICAP_PHYSICALHEIGHT)), kHeight / 1270.0, 0.001);
  // A read-only capability fails with TWCC_CAPBADOPERATION, not TWCC_BADVALUE.
  SetOne(CAP_DEVICEONLINE, TWTY_BOOL, 0, TWRC_FAILURE);
  EXPECT_EQ(app.Condition(), TWCC_CAPBADOPERATION);
  TW_CAPABILITY unknown{ICAP_CONTRAST, TWON_DONTCARE16, nullptr};
  EXPECT_EQ(app.Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &unknown), TWRC_FAILURE);
  EXPECT_EQ(app.Condition(), TWCC_CAPUNSUPPORTED);
}

TEST_F(TwainSource, AcquiresByNativeMemoryAndFileTransferAtTheHostsImageSize) {
  Open();
  // Native: an 8-bit DIB.
  EnableAndExpose();
  ExpectImageInfo(8);
  TW_HANDLE dib = nullptr;
  ASSERT_EQ(app.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
  ASSERT_TRUE(dib);
  // The DIB is global memory, so it is locked with GlobalLock directly rather than through the
  // session.
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->biWidth, kWidth);
  EXPECT_EQ(header->biHeight, kHeight);
  EXPECT_EQ(header->biBitCount, 8);
  // A 40-byte header, a 1024-byte palette and 1004 × 1494 = 1,499,976 bytes of pixel rows, so at
  // least 1,501,040 bytes.
  EXPECT_GE(GlobalSize(dib), sizeof(BITMAPINFOHEADER) + 1024u + 1004u * kHeight);
  GlobalUnlock(dib);
  GlobalFree(dib);
  EndTransferAndDisable();

  // Memory: 16-bit rows in the application's buffers.
  SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY);
  SetOne(ICAP_BITDEPTH, TWTY_UINT16, 16);
  EnableAndExpose();
  ExpectImageInfo(16);
  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(app.Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  // One buffer of the source's preferred size, reused for every strip.
  std::vector<std::uint8_t> buffer(setup.Preferred);
  std::uint32_t rows = 0;
  TW_UINT16 rc = TWRC_SUCCESS;
  // The strip cap ends the loop if the source never finishes. Any return code other than success
  // or XFERDONE stops the test at the ASSERT.
  for (int strips = 0; rc == TWRC_SUCCESS && strips < 100000; ++strips) {
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
    xfer.Memory.TheMem = buffer.data();
    rc = app.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
    ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << "condition " << app.Condition();
    const TW_UINT32 bytesPerRow = xfer.BytesPerRow, yOffset = xfer.YOffset, stripRows = xfer.Rows;
    EXPECT_EQ(bytesPerRow, 2u * kWidth);
    // The strips must follow on without gaps: each YOffset equals the rows received so far, and
    // every row is 2 × 1004 = 2008 bytes.
    EXPECT_EQ(yOffset, rows);
    rows += stripRows;
  }
  EXPECT_EQ(rc, TWRC_XFERDONE);
  EXPECT_EQ(rows, static_cast<std::uint32_t>(kHeight));
  EndTransferAndDisable();

  // File: TIFF and BMP where the application asks.
  SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE);
  for (TW_UINT16 format : {TWFF_TIFF, TWFF_BMP}) {
    const std::string path = ProgramFolder() + (format == TWFF_BMP ? "\\twain_test.bmp" : "\\twain_test.tif");
    // Deleted first so that the size check reads the new file, not one left from an earlier run.
    DeleteFileA(path.c_str());
    TW_SETUPFILEXFER file{};
    std::strcpy(file.FileName, path.c_str());
    file.Format = format;
    ASSERT_EQ(app.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &file), TWRC_SUCCESS);
    EnableAndExpose();
    // The file transfer's triplet carries no data.
    ASSERT_EQ(app.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE) << app.Condition();
    // Opened at the end so that tellg gives the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(in.is_open()) << path;
    const auto size = static_cast<std::size_t>(in.tellg());
    if (format == TWFF_BMP)
      EXPECT_EQ(size, 14u + 40u + 1024u + 1004u * kHeight);
    else
      EXPECT_GE(size, 2u * kWidth * kHeight);
    EndTransferAndDisable();
  }
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
}

TEST_F(TwainSource, WithoutItsWindowItArmsAndCloseWhileEnabledIsRefused) {
  Open();
  ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
  EXPECT_FALSE(SourceWindow());
  // A close while the source is enabled is refused with TWCC_SEQERROR. It succeeds only after
  // Disable.
  EXPECT_EQ(app.CloseSource(), TWRC_FAILURE);
  EXPECT_EQ(app.Condition(), TWCC_SEQERROR);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
}

TEST_F(TwainSource, ItsWindowShowsTheSensorInBothLanguagesAndCancelAsksToClose) {
  for (const char* language : {"English", "German"}) {
    SCOPED_TRACE(language);
    // Set before Open, so the source's window shows its texts in this language.
    SetLanguage(language);
    Open();
    ASSERT_EQ(app.Enable(true), TWRC_SUCCESS);
    HWND window = SourceWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(IsWindowVisible(window));
    std::string texts = config::testing::WindowText(window);
    // Child texts are joined with "|", so "|Cancel" matches only at the start of a child's text,
    // and rfind at 0 checks that the window's own title opens the string.
    for (const auto& child : config::testing::ChildTexts(window)) texts += "|" + child.Text;
    const bool german = std::strcmp(language, "German") == 0;
    EXPECT_NE(texts.find(german ? "Bereit f\xfcr die Aufnahme" : "Ready for exposure"), std::string::npos) << texts;
    // The kit's simulated sensor is named as such.
    EXPECT_NE(texts.find("|SIMULATED - Q44004"), std::string::npos) << texts;
    EXPECT_NE(texts.find(german ? "|Abbrechen" : "|Cancel"), std::string::npos) << texts;
    EXPECT_EQ(texts.rfind(german ? "R\xf6ntgenbild|" : "X-ray image|", 0), 0u) << texts;
    // Taken from another thread while this one keeps the window painted, as a user sees it.
    bool kept = false;
    std::atomic<bool> done{false};
    // The thread only takes the screenshot, while this thread keeps pumping so the window paints.
    // kept is read only after join.
    std::thread camera([&] {
      kept = config::testing::KeepScreenshot(window, std::string("TwainSource_") + language);
      done = true;
    });
    while (!done) app.PumpFor(50);
    camera.join();
    EXPECT_TRUE(kept);
    // Cancel: the source asks to be closed and the window goes.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(app.WaitFor(MSG_CLOSEDSREQ));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
  }
  // Restores English so the other tests see the English texts.
  SetLanguage("English");
}

TEST_F(TwainSource, ASensorPulledOutWhileEnabledAsksToClose) {
  Open();
  ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
  // The simulator's clear command, which this test expects to remove the sensor while the source
  // is enabled.
  ASSERT_TRUE(Sim("clear"));
  EXPECT_TRUE(app.WaitFor(MSG_CLOSEDSREQ));
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_EQ(Current(CAP_DEVICEONLINE), 0u);
  // Without a sensor the source cannot be enabled; plugged in again, it arms and takes images.
  EXPECT_EQ(app.Enable(false), TWRC_FAILURE);
  EXPECT_EQ(app.Condition(), TWCC_CHECKDEVICEONLINE);
  // Re-adds the sensor under the same id so the source can arm again.
  ASSERT_TRUE(Sim(std::string("add ") + kSensorId + " 0"));
  EnableAndExpose();
  ExpectImageInfo(8);
  TW_PENDINGXFERS pending{};
  // RESET drops the pending image without a transfer, taking the source from state 6 back to 5.
  EXPECT_EQ(app.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
}

TEST(TwainSourceOldApplication, GetsItsMessagesThroughTheEventLoop) {
  // A 1.x session registers no callback and fetches no memory functions, so MSG_XFERREADY can only
  // arrive through DAT_EVENT in PumpFor.
  TwainSession app(false);
  ASSERT_TRUE(app.OpenManager());
  ASSERT_TRUE(app.FindSource());
  ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS);
  ASSERT_EQ(app.Enable(false), TWRC_SUCCESS);
  ASSERT_TRUE(Sim(std::string("expose ") + kSensorId));
  EXPECT_TRUE(app.WaitFor(MSG_XFERREADY));
  TW_PENDINGXFERS pending{};
  EXPECT_EQ(app.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
}

// A second application: a program of its own that only tries to open the source. It meets
// the refusal's message box, which the test reads and closes.
struct SecondApplication {
  // ~0 remains when the child process could not be started.
  DWORD ExitCode = ~0u;
  std::string Message;
};

BOOL CALLBACK FindMessageBox(HWND w, LPARAM lp) {
  // lp points to the process id to match and the slot for the window found. Returning FALSE stops
  // the enumeration at the first visible dialog-class window that process owns.
  auto* found = reinterpret_cast<std::pair<DWORD, HWND>*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (pid == found->first && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
    found->second = w;
    return FALSE;
  }
  return TRUE;
}

SecondApplication RunSecondApplication() {
  SecondApplication result;
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  // Runs this same program with kOpenOnly, so main goes straight to OpenOnly.
  std::string commandLine = std::string("\"") + exe + "\" " + kOpenOnly;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return result;
  win::UniqueHandle process(pi.hProcess);
  CloseHandle(pi.hThread);
  const DWORD start = GetTickCount();
  // Polls every 100 ms until the child exits or kEventTimeoutMs passes. On each pass it reads any
  // message box the child shows and dismisses it.
  while (WaitForSingleObject(process.Get(), 100) == WAIT_TIMEOUT && GetTickCount() - start < kEventTimeoutMs) {
    std::pair<DWORD, HWND> found{pi.dwProcessId, nullptr};
    EnumWindows(&FindMessageBox, reinterpret_cast<LPARAM>(&found));
    if (!found.second) continue;
    for (const auto& child : config::testing::ChildTexts(found.second))
      if (child.Class == "Static") result.Message += child.Text;
    // Posted rather than sent, so this thread never blocks on the other process. If the box
    // appears again, its text is appended to Message.
    PostMessageA(found.second, WM_COMMAND, IDOK, 0);
  }
  // A child still running at the timeout is killed with exit code 99.
  if (WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) TerminateProcess(process.Get(), 99);
  GetExitCodeProcess(process.Get(), &result.ExitCode);
  return result;
}

TEST_F(TwainSource, ASecondApplicationIsRefusedWhileTheFirstHoldsTheSource) {
  Open();
  // A second manager session of this process.
  {
    // A second identity in this same process. Its OpenSource fails because the source is already
    // held, and its destructor closes its manager at the end of the block.
    TwainSession second;
    ASSERT_TRUE(second.OpenManager());
    ASSERT_TRUE(second.FindSource());
    EXPECT_EQ(second.OpenSource(), TWRC_FAILURE);
  }
  // A second program.
  const SecondApplication other = RunSecondApplication();
  // OpenOnly returns the manager's condition as the exit code, so a refusal reads as
  // TWCC_MAXCONNECTIONS.
  EXPECT_EQ(other.ExitCode, static_cast<DWORD>(TWCC_MAXCONNECTIONS));
  EXPECT_NE(other.Message.find("The sensor is in use by the TWAIN source in Test application"), std::string::npos)
      << other.Message;
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
  // Once the first has closed it, the second gets it.
  EXPECT_EQ(RunSecondApplication().ExitCode, 0u);
}

TEST_F(TwainSource, TheSourceStaysAwayFromTheSensorWhileThePluginHoldsIt) {
  // The imaging host's plug-in, running: it takes the sensors when it starts.
  win::UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
  ASSERT_TRUE(job);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  std::string commandLine = "\"" + ProgramFolder() + "\\QRT4400XPlugin.exe\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  win::UniqueHandle plugin(pi.hProcess);
  CloseHandle(pi.hThread);
  AssignProcessToJobObject(job.Get(), plugin.Get());
  const DWORD start = GetTickCount();
  for (;;) {
    // The named file mapping existing is taken as the sign that the plug-in holds the sensors.
    // Polling stops with a failure if the plug-in exits or the time limit passes.
    win::UniqueHandle claim(OpenFileMappingA(FILE_MAP_READ, FALSE, sensor::kSensorClaimName));
    if (claim) break;
    ASSERT_LT(GetTickCount() - start, kEventTimeoutMs) << "the plug-in did not take the sensors";
    ASSERT_EQ(WaitForSingleObject(plugin.Get(), 100), static_cast<DWORD>(WAIT_TIMEOUT)) << "the plug-in ended";
  }
  const SecondApplication other = RunSecondApplication();
  EXPECT_EQ(other.ExitCode, static_cast<DWORD>(TWCC_MAXCONNECTIONS));
  EXPECT_NE(other.Message.find("in use by QRT4400X Plugin of the imaging program"), std::string::npos) << other.Message;
  TerminateProcess(plugin.Get(), 0);
  // Waits until the terminated plug-in has really exited before the next test runs.
  EXPECT_EQ(WaitForSingleObject(plugin.Get(), kEventTimeoutMs), static_cast<DWORD>(WAIT_OBJECT_0));
}

// The second application's whole life: open the manager and the source, report, close.
int OpenOnly() {
  TwainSession app;
  // Exit codes: 0 means opened, 1000 means the manager or the source could not be found, 1001
  // means the condition could not be read, and any other value is the condition itself.
  if (!app.OpenManager() || !app.FindSource()) return 1000;
  if (app.OpenSource() == TWRC_SUCCESS) return 0;
  const TW_UINT16 condition = app.ManagerCondition();
  return condition == 0xffff ? 1001 : condition;
}

}  // namespace
}  // namespace qx::testing

int main(int argc, char** argv) {
  // Checked before installation, so the child started by RunSecondApplication does not install
  // again and only tries the open.
  if (argc > 1 && std::strcmp(argv[1], qx::testing::kOpenOnly) == 0) return qx::testing::OpenOnly();
  std::string reason;
  // Installation runs before any test. If it fails, the program exits with 2 and no test runs.
  if (!qx::testing::InstallForTests(reason)) {
    std::fprintf(stderr, "the test's prefix could not be prepared: %s\n", reason.c_str());
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
