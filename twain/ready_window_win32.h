#pragma once
// ReadyWindow: the source's small window while the sensor is armed with the user interface
// shown: the sensor, "Ready for exposure" and Cancel, in the plug-in's language. Cancel, Escape
// and the close box all ask the owner to cancel; the window stays until the owner hides it. It is
// sized to its texts in the dialog font of its monitor's dpi.
#include <windows.h>

#include <functional>
#include <string>

#include "common/win/dialog_parts.h"

namespace qx::twain {

inline constexpr const char* kReadyWindowClass = "QxTwainReady";
// Text IDs of the language files.
inline constexpr int kReadyTitleText = 7000;
inline constexpr int kReadyText = 7010;
inline constexpr int kCancelText = 7020;

class ReadyWindow : private win::FittedDialog {
 public:
  explicit ReadyWindow(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~ReadyWindow() override { Destroy(); }

  // Shows the window for `sensor` over `parent` (a window of the application, or none).
  bool Show(const std::string& sensor, HWND parent);
  void Hide();
  using win::FittedDialog::Handle;

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  SIZE Layout() override;

  std::function<void()> cancel_;
  HWND sensor_ = nullptr;
  HWND ready_ = nullptr;
  HWND cancelButton_ = nullptr;
};

}  // namespace qx::twain
