#pragma once
// Helpers of the Windows tests of the configuration and user interface: waiting for windows
// while messages flow, reading back their texts, and keeping a screenshot as a test artifact.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qx::config::testing {

// Generous: these limits only end a test that would hang.
constexpr DWORD kWaitMs = 20000;

std::string ExeFolder();
// A fresh, empty folder below the temporary folder.
std::string FreshTempFolder(const std::string& name);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Processes messages until `done` is true or `timeoutMs` passes; the final value of `done`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs);
// Waits (without pumping) for a shown top-level window of `cls` titled `title` (any title when
// empty).
HWND WaitForWindow(const char* cls, const std::string& title, DWORD timeoutMs = kWaitMs);

struct ChildText {
  std::string Class;
  std::string Text;
  HWND Window;
};
std::vector<ChildText> ChildTexts(HWND parent);
std::string WindowText(HWND w);

// `name` followed by "_144dpi" (the window's dpi) when `window` is not at 96 dpi: the name of a
// screenshot of it.
std::string ScreenshotName(HWND window, const std::string& name);
// The screen's dpi the run was set up with (QX_EXPECT_DPI, tests/config/run_at_dpi.sh); 0 when
// not set.
int ExpectedDpi();

// Copies the screen area of `window` into a PNG file (a BMP file when no PNG encoder is at hand)
// in the build tree's "test-artifacts" folder, named ScreenshotName(window, name); false when it
// could not be written.
bool KeepScreenshot(HWND window, const std::string& name);
// The same for an area of the screen (a window with its pop-up menu, say).
bool KeepScreenshotOfArea(const RECT& area, const std::string& name);

}  // namespace qx::config::testing
