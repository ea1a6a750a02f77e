#include "plugin/protocol/PluginHook.h"

namespace qx::PluginHook {

namespace {

// The hook's process-wide state: the object that receives the messages and the window
// procedure it replaced.
clsPlugin* g_plugin = nullptr;
WNDPROC g_previous = nullptr;

LRESULT CALLBACK HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_plugin == nullptr) return 0;
  CopyDataView view;
  const CopyDataView* copyData = nullptr;
  if (msg == WM_COPYDATA && lParam != 0) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    view.Code = static_cast<std::int32_t>(cds->dwData);
    view.CbData = cds->cbData;
    view.Data = cds->lpData;
    copyData = &view;
  }
  const std::intptr_t result = g_plugin->WindowProc(static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd)),
                                                    msg, wParam, lParam, copyData);
  if (result != 0) return result;
  return g_previous ? CallWindowProcA(g_previous, hwnd, msg, wParam, lParam)
                    : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void Attach(HWND window, clsPlugin* plugin) {
  g_plugin = plugin;
  g_previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookProc)));
}

void Detach(HWND window) {
  if (g_previous) SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  g_previous = nullptr;
  g_plugin = nullptr;
}

}  // namespace qx::PluginHook
