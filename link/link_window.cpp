#include "link/link_window.h"

namespace qx::link {

namespace {

const char kClassName[] = "QXLinkWindow";

HINSTANCE ThisInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&PumpMessages), &module);
  return module;
}

}  // namespace

LinkWindow::LinkWindow(ReplyHandler onReply) : onReply_(std::move(onReply)) {
  HINSTANCE instance = ThisInstance();
  WNDCLASSA wc{};
  wc.lpfnWndProc = &LinkWindow::WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);  // fails harmlessly when the class is already there
  window_ = CreateWindowExA(0, kClassName, "QXLink debug window", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                            instance, this);
}

LinkWindow::~LinkWindow() {
  if (window_) {
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK LinkWindow::WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  if (msg == WM_COPYDATA) {
    auto* self = reinterpret_cast<LinkWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (self && cds && self->onReply_) {
      self->onReply_(static_cast<std::uint32_t>(cds->dwData), cds->lpData, cds->lpData ? cds->cbData : 0);
    }
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace qx::link
