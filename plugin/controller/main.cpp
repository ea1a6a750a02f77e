// QRT4400XPlugin: the acquisition plug-in program. Its main window is normally hidden; the host
// finds it through the registered plug-in message and drives it with WM_COPYDATA commands.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "common/win/handles.h"
#include "plugin/config/debug_log.h"
#include "plugin/config/frmDlgBox.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/controller/frmMain.h"
#include "plugin/controller/main_window.h"
#include "plugin/protocol/mdlTrace.h"
#include "plugin/protocol/win32_host_port.h"

namespace {

// COM for the connection provider, for the whole life of the windows.
class OleSession {
 public:
  OleSession() : hr_(OleInitialize(nullptr)) {}
  ~OleSession() {
    if (SUCCEEDED(hr_)) OleUninitialize();
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  HRESULT hr_;
};

// The trace channel is open while the windows exist.
class TraceSession {
 public:
  TraceSession() { qx::OpenTrace(false); }
  ~TraceSession() { qx::CloseTrace(); }
  TraceSession(const TraceSession&) = delete;
  TraceSession& operator=(const TraceSession&) = delete;
};

int Run(HINSTANCE instance) {
  qx::MainWindow window(instance, qx::ReadProgramInfo());
  if (!window.Create()) return 1;
  qx::Win32HostPort port;
  port.SetDialogFunction([](const std::string& msg, const std::string& caption, std::int32_t style, bool annoying) {
    qx::config::ShowDlg(msg, caption, style, annoying);
  });
  port.SetTextFunction([](std::int32_t id) { return qx::config::GetText(id); });
  port.SetLogFunction([](const std::string& text) { qx::config::LogStatus(text); });
  const qx::ProgramInfo& info = window.Program();
  qx::frmMain form(window, port, qx::config::PluginSettings(),
                   {info.ProductName, info.ExeName, info.FullPath(), info.Version, qx::InterfaceMessageId()});
  window.Attach(&form);
  if (!form.Load()) return 1;
  port.SetImageSendTimeout(static_cast<UINT>(qx::config::PluginSettings().ImageSendTimeout) * 1000);

  MSG msg;
  int exitCode = 0;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    // Between two messages no handler of the plug-in runs: the one place a close is carried out.
    form.UnloadIfMarked();
  }
  if (msg.message == WM_QUIT) exitCode = static_cast<int>(msg.wParam);
  // The objects go after the loop, in the unload order.
  form.UnloadAfterLoop();
  form.Release();
  window.Attach(nullptr);
  return exitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // A second instance ends at once, before anything is created.
  qx::win::NamedMutex single("QRT4400XPlugin.SingleInstance");
  if (single.AlreadyExisted()) return 0;
  const OleSession ole;
  InitCommonControls();
  const TraceSession trace;
  return Run(instance);
}
