#include "common/win/window.h"

#include "common/win/dpi.h"

namespace qx::win {

HINSTANCE ThisInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ThisInstance), &module);
  return module;
}

Window::~Window() {
  if (!hwnd_) return;
  HWND hwnd = hwnd_;
  Unlink();
  DestroyWindow(hwnd);
}

void Window::Destroy() {
  if (hwnd_) DestroyWindow(hwnd_);
}

bool Window::Create(const WindowClass& windowClass, const char* title, DWORD style, DWORD exStyle,
                    const WindowPlace& place) {
  if (hwnd_ || !windowClass.Name) return false;
  const HINSTANCE instance = ThisInstance();
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Window::Procedure;
  wc.hInstance = instance;
  wc.hCursor = windowClass.Cursor;
  wc.hbrBackground = windowClass.Background;
  wc.lpszClassName = windowClass.Name;
  if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  // The handle is linked at WM_NCCREATE; a window whose creation fails after that unlinks at
  // WM_NCDESTROY as usual.
  return CreateWindowExA(exStyle, windowClass.Name, title ? title : "", style, place.X, place.Y, place.Width,
                         place.Height, place.Parent, nullptr, instance, this) != nullptr;
}

LRESULT Window::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DPICHANGED) {
    TakeDpiChange(lParam);
    return 0;
  }
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

int Window::Dpi() const { return DpiOf(hwnd_); }

int Window::Scale(int pixels) const { return ScaleToDpi(pixels, Dpi()); }

// The new dpi is the window's own (wParam is not needed, and not trusted); a rectangle that is
// not one leaves the window where it is, and the layout still follows the dpi.
void Window::TakeDpiChange(LPARAM suggested) {
  RECT r;
  if (SuggestedRectangle(suggested, r))
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (hwnd_) OnDpiChanged();
}

void Window::Unlink() {
  if (hwnd_) SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
}

LRESULT Window::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  ++depth_;
  const LRESULT result = HandleMessage(msg, wParam, lParam);
  --depth_;
  if (msg == WM_NCDESTROY) {
    Unlink();
    finalPending_ = true;
  }
  if (depth_ == 0 && finalPending_) {
    finalPending_ = false;
    OnFinalMessage();  // may delete the object: nothing of it is touched after this
  }
  return result;
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (self) {
      self->hwnd_ = hwnd;
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  if (!self || self->hwnd_ != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return self->Dispatch(msg, wParam, lParam);
}

}  // namespace qx::win
