/*
 * Shows the source's waiting window. Show builds the popup and its three controls on first use and
 * refreshes the sensor text on every call, Layout sizes everything from the measured texts, and
 * HandleMessage turns Cancel and the close box into the owner's cancel callback.
 */
#include "twain/ready_window_win32.h"

#include <algorithm>

#include "common/win/dialog_parts.h"
#include "plugin/config/language_win32.h"

namespace qx::twain {

bool ReadyWindow::Show(const std::string& sensor, HWND parent) {
  // A handle that is no longer a window is dropped, and the popup is then created without an
  // owner.
  if (!IsWindow(parent)) parent = nullptr;
  // The window is created once and reused; later calls only replace the sensor text and show it
  // again.
  if (!Handle()) {
    const win::WindowClass windowClass{kReadyWindowClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                                       LoadCursor(nullptr, IDC_ARROW)};
    if (!Create(windowClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME,
                {CW_USEDEFAULT, CW_USEDEFAULT, 320, 160, parent}))
      return false;
    config::SetTag(Handle(), kReadyTitleText);
    sensor_ = win::AddChild(Handle(), "STATIC", "", SS_LEFT | SS_NOPREFIX, 0);
    ready_ = win::AddChild(Handle(), "STATIC", "Ready for exposure", SS_LEFT | SS_NOPREFIX, 0);
    config::SetTag(ready_, kReadyText);
    cancelButton_ = win::AddChild(Handle(), "BUTTON", "Cancel", WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL);
    config::SetTag(cancelButton_, kCancelText);
  }
  SetWindowTextA(sensor_, sensor.c_str());
  // Translation and fitting run after the sensor text is set, so the size takes in the current
  // texts.
  config::TranslateWindow(Handle());
  Fit(win::DialogPlace::Centred, parent);
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  SetFocus(cancelButton_);
  return true;
}

void ReadyWindow::Hide() {
  if (Handle()) ShowWindow(Handle(), SW_HIDE);
}

SIZE ReadyWindow::Layout() {
  const int margin = Scale(12);
  const SIZE sensor = win::MeasureText(sensor_, win::WindowTextOf(sensor_));
  const SIZE ready = win::MeasureText(ready_, win::WindowTextOf(ready_));
  const int buttonW = win::ButtonWidth(cancelButton_, Scale(88));
  const int buttonH = Scale(26);
  // The column is as wide as the widest of the two texts, the button and a floor of Scale(220);
  // the button is centred under it.
  const int textW = std::max({static_cast<int>(sensor.cx), static_cast<int>(ready.cx), buttonW, Scale(220)});
  int y = margin;
  win::Place(sensor_, margin, y, textW, sensor.cy);
  y += sensor.cy + Scale(8);
  win::Place(ready_, margin, y, textW, ready.cy);
  y += ready.cy + margin;
  win::Place(cancelButton_, margin + (textW - buttonW) / 2, y, buttonW, buttonH);
  return {textW + 2 * margin, y + buttonH + margin};
}

LRESULT ReadyWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        if (cancel_) cancel_();
        return 0;
      }
      break;
    case WM_CLOSE:
      if (cancel_) cancel_();
      // Returning 0 instead of passing WM_CLOSE on keeps the window alive; only the owner hides
      // it.
      return 0;
    default: break;
  }
  return FittedDialog::HandleMessage(msg, wParam, lParam);
}

}  // namespace qx::twain
