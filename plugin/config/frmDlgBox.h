#pragma once
// frmDlgBox: the plug-in's own message box. Always on top, with the exclamation sound, modal or
// modeless, and when annoying it sounds again after 10 s and then every 30 s until the user
// closes it with OK or Escape.
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/win/handles.h"
#include "common/win/window.h"

namespace qx::config {

inline constexpr const char* kDlgBoxClass = "QxDlgBox";
inline constexpr std::int32_t kDlgBoxTextId = 4000;
inline constexpr std::int32_t kOkButtonTextId = 6000;

class frmDlgBox : private win::Window {
 public:
  std::string Title;
  std::string Message;
  std::int32_t Style = 0;  // 1 when shown modally
  bool Annoying = false;

  // Creates the window; it deletes this object when it is destroyed. Null when it failed.
  HWND Load();

 private:
  static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The window owns the object once it has been made: it goes when the window has gone.
  void OnFinalMessage() override {
    if (owned_) delete this;
  }
  void OnDpiChanged() override;
  // Places the controls for the message and sizes the window to them; its top left stays.
  void Layout();
  void Unload();
  void OnAnnoyanceTimer();

  win::UniqueFont font_;  // the system font made for the window's dpi
  HWND msgLabel_ = nullptr;
  HWND OKButton_ = nullptr;
  UINT annoyanceInterval_ = 0;
  bool owned_ = false;
};

// Shows `msg` with `Caption`; `Style` 1 waits until the window is closed, any other returns at
// once and leaves the window open.
void ShowDlg(const std::string& msg, const std::string& Caption = "", std::int32_t Style = 0, bool Annoying = false);

}  // namespace qx::config
