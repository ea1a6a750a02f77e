// echo_peer: the baseline of the round-trip benchmark. A hidden window that answers every
// WM_COPYDATA at once by sending the same bytes back to the sender, from inside its handler.
#include <windows.h>

#include "common/win/window.h"

namespace {

class EchoPeer : public qx::win::Window {
 public:
  bool Open() { return Create({"QxEchoPeer"}, "echo", WS_OVERLAPPED, 0, {0, 0, 10, 10, nullptr}); }

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COPYDATA && lParam != 0) {
      COPYDATASTRUCT reply = *reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      SendMessageA(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()),
                   reinterpret_cast<LPARAM>(&reply));
      return 1;
    }
    if (msg == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return Window::HandleMessage(msg, wParam, lParam);
  }
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  EchoPeer peer;
  if (!peer.Open()) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
