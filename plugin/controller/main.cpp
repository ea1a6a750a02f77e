// QRT4400XPlugin: the acquisition plug-in program. Its main window is normally hidden; the host
// finds it through the registered plug-in message and drives it with WM_COPYDATA commands.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "common/win/handles.h"
#include "plugin/controller/frmMain.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // A second instance ends at once, before anything is created.
  qx::win::NamedMutex single("QRT4400XPlugin.SingleInstance");
  if (single.AlreadyExisted()) return 0;

  // COM for the connection provider, for the whole life of the window.
  struct OleSession {
    HRESULT hr = OleInitialize(nullptr);
    ~OleSession() {
      if (SUCCEEDED(hr)) OleUninitialize();
    }
  } ole;

  InitCommonControls();
  qx::frmMain form(instance);
  if (!form.Load()) return 1;

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
