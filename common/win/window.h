#pragma once
// Window: the base of a window that is a C++ object. What it does for a window:
//   - Create() registers the window class once per module (later calls find it there), creates
//     the window and links the HWND to the object (GWLP_USERDATA, set at WM_NCCREATE);
//   - every message from then on goes to the virtual HandleMessage() (DefWindowProc when it is
//     not overridden);
//   - WM_DPICHANGED (the window moved to a monitor of another scale, or the scale changed): the
//     window takes the rectangle the message suggests, when it is one, and OnDpiChanged() runs;
//   - at WM_NCDESTROY the object is unlinked from the HWND (Handle() is null from then on) and
//     OnFinalMessage() runs: the one place where an owner may let go of the object, for example
//     a window that deletes itself when it closes.
// Lifetime rule: the object outlives its HWND. Nothing may delete the object from inside its own
// handler; when a handler destroys the window, OnFinalMessage() waits until the outermost
// handler of the object has returned. Deleting an object whose window still exists destroys the
// window without running the handlers again (the derived part is gone by then): a class that
// wants its WM_DESTROY handling on that path calls Destroy() in its own destructor.
#include <windows.h>

namespace qx::win {

struct WindowClass {
  const char* Name;
  HBRUSH Background = nullptr;
  HCURSOR Cursor = nullptr;
};

// Where a window goes: position and size in pixels, and its parent or owner (HWND_MESSAGE for a
// message-only window).
struct WindowPlace {
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND Parent = nullptr;
};

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Handle() const { return hwnd_; }
  // Destroys the window now, its handlers and OnFinalMessage() included.
  void Destroy();

 protected:
  Window() = default;
  virtual ~Window();

  // False when the class cannot be registered or the window cannot be created.
  bool Create(const WindowClass& windowClass, const char* title, DWORD style, DWORD exStyle, const WindowPlace& place);
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The dots per inch of the monitor the window is on, and `pixels` of a layout made for 96 dpi
  // at that resolution.
  int Dpi() const;
  int Scale(int pixels) const;
  // After the window's dpi changed and it took the suggested rectangle: a window with controls
  // makes its fonts anew and lays them out again.
  virtual void OnDpiChanged() {}
  // After WM_NCDESTROY, when no handler of the object runs any more.
  virtual void OnFinalMessage() {}

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
  void Unlink();
  void TakeDpiChange(LPARAM suggested);

  HWND hwnd_ = nullptr;
  int depth_ = 0;  // handlers of this object now running
  bool finalPending_ = false;
};

// The module (EXE or DLL) this code is linked into: the instance our window classes belong to.
HINSTANCE ThisInstance();

}  // namespace qx::win
