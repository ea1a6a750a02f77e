#pragma once
// frmDlgBox: the plug-in's own message box. Always on top, with the exclamation sound, modal or
// modeless, and when annoying it sounds again after 10 s and then every 30 s until the user
// closes it with OK or Escape.
#include <windows.h>

#include <cstdint>
#include <string>

namespace qx::config {

inline constexpr const char* kDlgBoxClass = "QxDlgBox";
inline constexpr std::int32_t kDlgBoxTextId = 4000;
inline constexpr std::int32_t kOkButtonTextId = 6000;

class frmDlgBox {
 public:
  std::string Title;
  std::string Message;
  std::int32_t Style = 0;  // 1 when shown modally
  bool Annoying = false;

  // Creates the window; it deletes this object when it is destroyed. Null when it failed.
  HWND Load();

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void Layout();
  void Unload();
  void OnAnnoyanceTimer();

  HWND hwnd_ = nullptr;
  HWND msgLabel_ = nullptr;
  HWND OKButton_ = nullptr;
  UINT annoyanceInterval_ = 0;
};

// Shows `msg` with `Caption`; `Style` 1 waits until the window is closed, any other returns at
// once and leaves the window open.
void ShowDlg(const std::string& msg, const std::string& Caption = "", std::int32_t Style = 0, bool Annoying = false);

}  // namespace qx::config
