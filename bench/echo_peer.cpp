// echo_peer: the baseline of the round-trip benchmark. A hidden window that answers every
// WM_COPYDATA at once by sending the same bytes back to the sender, from inside its handler.
#include <windows.h>

namespace {

LRESULT CALLBACK EchoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA && lParam != 0) {
    COPYDATASTRUCT reply = *reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    SendMessageA(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd),
                 reinterpret_cast<LPARAM>(&reply));
    return 1;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = EchoProc;
  wc.hInstance = instance;
  wc.lpszClassName = "QxEchoPeer";
  RegisterClassA(&wc);
  if (!CreateWindowA("QxEchoPeer", "echo", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr)) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
