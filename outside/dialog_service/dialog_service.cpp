#include "outside/dialog_service/dialog_service.h"

#include <algorithm>
#include <vector>

namespace qx::dialog {

namespace {

constexpr UINT_PTR kCloseTimer = 1;
constexpr int kMargin = 12;
constexpr int kMaxTextWidth = 420;

class Service;

BOOL CALLBACK SetChildFont(HWND child, LPARAM font) {
  SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}

// One timed message: a small topmost window with the text; it destroys itself when its timer
// fires and tells the service, which closes the ones left when it goes.
class TimedMessageWindow {
 public:
  static void Show(Service* service, HINSTANCE instance, const std::string& text, const std::string& caption,
                   HWND owner, UINT displayMs);

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  Service* service_ = nullptr;
  std::string text_;
};

class Service : public DialogService {
 public:
  explicit Service(HINSTANCE instance) : instance_(instance) {}
  ~Service() override {
    const std::vector<HWND> open = open_;
    for (HWND w : open)
      if (IsWindow(w)) DestroyWindow(w);
  }

  void PrepareWindow(HWND window) override {
    if (!window || !IsWindow(window)) return;
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageA(window, WM_SETFONT, font, FALSE);
    EnumChildWindows(window, &SetChildFont, static_cast<LPARAM>(font));
  }

  void TimedMessage(const std::string& text, const std::string& caption, std::int32_t, HWND& owner,
                    std::uint32_t displayMs) override {
    TimedMessageWindow::Show(this, instance_, text, caption, owner && IsWindow(owner) ? owner : nullptr,
                             displayMs == 0 ? 1 : displayMs);
  }

  void Opened(HWND w) { open_.push_back(w); }
  void Closed(HWND w) { open_.erase(std::remove(open_.begin(), open_.end(), w), open_.end()); }

 private:
  HINSTANCE instance_;
  std::vector<HWND> open_;
};

void TimedMessageWindow::Show(Service* service, HINSTANCE instance, const std::string& text, const std::string& caption,
                              HWND owner, UINT displayMs) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TimedMessageWindow::WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
  wc.lpszClassName = kTimedMessageClass;
  if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;

  auto* self = new TimedMessageWindow();
  self->service_ = service;
  self->text_ = text;

  // Size the window to the text.
  RECT rc = {0, 0, kMaxTextWidth, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  RECT frame = {0, 0, rc.right + 2 * kMargin, rc.bottom + 2 * kMargin};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER;
  const DWORD exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  RECT work = {0, 0, 800, 600};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);

  HWND hwnd = CreateWindowExA(exStyle, kTimedMessageClass, caption.c_str(), style, work.right - w - 8,
                              work.bottom - h - 8, w, h, owner, nullptr, instance, self);
  if (!hwnd) {
    delete self;
    return;
  }
  service->Opened(hwnd);
  SetTimer(hwnd, kCloseTimer, displayMs, nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
}

LRESULT CALLBACK TimedMessageWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TimedMessageWindow* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<TimedMessageWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<TimedMessageWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return self->Handle(hwnd, msg, wParam, lParam);
}

LRESULT TimedMessageWindow::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kCloseTimer) DestroyWindow(hwnd);
      return 0;
    case WM_LBUTTONUP: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      InflateRect(&rc, -kMargin, -kMargin);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
      DrawTextA(dc, text_.c_str(), static_cast<int>(text_.size()), &rc, DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: break;
    case WM_DESTROY:
      KillTimer(hwnd, kCloseTimer);
      service_->Closed(hwnd);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      delete this;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

std::unique_ptr<DialogService> CreateDialogService(HINSTANCE instance) { return std::make_unique<Service>(instance); }

}  // namespace qx::dialog
