#include "link/link_window.h"

namespace qx::link {

LinkWindow::LinkWindow(ReplyHandler onReply) : onReply_(std::move(onReply)) {
  Create({"QXLinkWindow"}, "QXLink debug window", WS_OVERLAPPED, 0, {0, 0, 200, 100, nullptr});
}

LRESULT LinkWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (cds && onReply_) {
      try {
        onReply_(static_cast<std::uint32_t>(cds->dwData), cds->lpData, cds->lpData ? cds->cbData : 0);
      } catch (...) {
        // A reply that cannot be taken (memory ran out) is dropped: the waiting operation ends
        // with its time limit, and nothing unwinds through the sender's SendMessage.
      }
    }
    return 0;
  }
  return Window::HandleMessage(msg, wp, lp);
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
