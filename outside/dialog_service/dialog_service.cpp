#include "outside/dialog_service/dialog_service.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/win/dpi.h"
#include "common/win/handles.h"
#include "common/win/window.h"

namespace qx::dialog {

namespace {

constexpr UINT_PTR kCloseTimer = 1;
// Pixels of the 96-dpi layout (scaled to the screen's dpi).
constexpr int kMargin = 12;
constexpr int kMaxTextWidth = 420;

class Service;

BOOL CALLBACK SetChildFont(HWND child, LPARAM font) {
  SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}

// One timed message: a small topmost window with the text; it destroys itself when its timer
// fires (or on a click) and tells the service, which closes the ones left when it goes. The
// object lives as long as its window and is deleted by the final hook.
class TimedMessageWindow : public win::Window {
 public:
  static void Show(Service* service, const std::string& text, const std::string& caption, HWND owner, UINT displayMs);

 private:
  explicit TimedMessageWindow(Service* service) : service_(service) {}
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage() override {
    if (shown_) delete this;
  }

  Service* service_;
  bool shown_ = false;  // created: from then on the window owns the object
};

class Service : public DialogService {
 public:
  Service() = default;
  ~Service() override {
    const std::vector<HWND> open = open_;
    for (HWND w : open)
      if (IsWindow(w)) DestroyWindow(w);
  }

  // The window and its controls get the dialog font made for the window's dpi; a window moved
  // to a monitor of another scale comes again.
  void PrepareWindow(HWND window) override {
    if (!window || !IsWindow(window)) return;
    const auto font = reinterpret_cast<WPARAM>(FontFor(win::DpiOf(window)));
    SendMessageA(window, WM_SETFONT, font, FALSE);
    EnumChildWindows(window, &SetChildFont, static_cast<LPARAM>(font));
  }

  void TimedMessage(const std::string& text, const std::string& caption, std::int32_t, HWND& owner,
                    std::uint32_t displayMs) override {
    TimedMessageWindow::Show(this, text, caption, owner && IsWindow(owner) ? owner : nullptr,
                             displayMs == 0 ? 1 : displayMs);
  }

  void Opened(HWND w) { open_.push_back(w); }
  void Closed(HWND w) { open_.erase(std::remove(open_.begin(), open_.end(), w), open_.end()); }

  // The dialog font for `dpi`, made once and kept while the service lives (the windows it was
  // given to use it); the stock GUI font when it cannot be made.
  HFONT FontFor(int dpi) {
    for (const auto& [madeFor, font] : fonts_)
      if (madeFor == dpi) return font.Get();
    win::UniqueFont font = win::MessageFontFor(dpi);
    if (!font.Get()) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts_.emplace_back(dpi, std::move(font));
    return fonts_.back().second.Get();
  }

  std::vector<HWND> open_;
  std::vector<std::pair<int, win::UniqueFont>> fonts_;
};

void TimedMessageWindow::Show(Service* service, const std::string& text, const std::string& caption, HWND owner,
                              UINT displayMs) {
  // Size the window to the text, in the dialog font of the screen's dpi (the message shows in a
  // corner of the primary monitor's work area).
  const int dpi = win::SystemDpi();
  const HFONT font = service->FontFor(dpi);
  const int margin = win::ScaleToDpi(kMargin, dpi);
  RECT rc = {0, 0, win::ScaleToDpi(kMaxTextWidth, dpi), 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  RECT frame = {0, 0, rc.right + 2 * margin, rc.bottom + 2 * margin};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER;
  const DWORD exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  RECT work = {0, 0, 800, 600};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);

  auto* self = new TimedMessageWindow(service);
  const win::WindowClass windowClass{kTimedMessageClass, reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1),
                                     LoadCursor(nullptr, IDC_ARROW)};
  if (!self->Create(windowClass, caption.c_str(), style, exStyle,
                    {work.right - w - 8, work.bottom - h - 8, w, h, owner})) {
    delete self;
    return;
  }
  self->shown_ = true;
  HWND hwnd = self->Handle();
  // The text as a static control (screen readers and tests read it); clicks on it reach the
  // window, which closes.
  RECT client;
  GetClientRect(hwnd, &client);
  InflateRect(&client, -margin, -margin);
  HWND label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, client.left,
                               client.top, client.right - client.left, client.bottom - client.top, hwnd, nullptr,
                               win::ThisInstance(), nullptr);
  if (label) SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  service->Opened(hwnd);
  SetTimer(hwnd, kCloseTimer, displayMs, nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
}

LRESULT TimedMessageWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = Handle();
  switch (msg) {
    case WM_TIMER:
      if (wParam == kCloseTimer) DestroyWindow(hwnd);
      return 0;
    case WM_LBUTTONUP: DestroyWindow(hwnd); return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
    }
    case WM_DESTROY:
      KillTimer(hwnd, kCloseTimer);
      service_->Closed(hwnd);
      return 0;
    default: break;
  }
  return Window::HandleMessage(msg, wParam, lParam);
}

}  // namespace

// The timed messages' window class belongs to the module this code is linked into, which is the
// program's own.
std::unique_ptr<DialogService> CreateDialogService(HINSTANCE) { return std::make_unique<Service>(); }

}  // namespace qx::dialog
