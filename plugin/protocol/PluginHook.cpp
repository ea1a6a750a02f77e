/*
 * Installs a comctl32 window subclass that hands each message of one window to a clsPlugin before
 * the window's own procedure sees it. For WM_COPYDATA the sender's code, size and data pointer are
 * packed into a CopyDataView. A non-zero answer from the plug-in is returned to the sender; zero
 * sends the message on through DefSubclassProc.
 */
#include "plugin/protocol/PluginHook.h"

#include <commctrl.h>

namespace qx::PluginHook {

namespace {

// The subclass's identifier on the window (one hook per window).
constexpr UINT_PTR kSubclassId = 0x5150;  // "QP"

LRESULT CALLBACK HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR refData) {
  auto* plugin = reinterpret_cast<clsPlugin*>(refData);
  // The subclass removes itself when the window is being destroyed, and the message is still
  // processed below.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &HookProc, kSubclassId);
  if (plugin == nullptr) return DefSubclassProc(hwnd, msg, wParam, lParam);
  CopyDataView view;
  const CopyDataView* copyData = nullptr;
  // With a zero lParam, copyData stays null and clsPlugin::WindowProc answers WM_COPYDATA with 0.
  if (msg == WM_COPYDATA && lParam != 0) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    view.Code = static_cast<std::int32_t>(cds->dwData);
    view.CbData = cds->cbData;
    view.Data = cds->lpData;
    copyData = &view;
  }
  const std::intptr_t result = plugin->WindowProc(static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd)),
                                                  msg, wParam, lParam, copyData);
  // Zero means "not handled", so the plug-in's handlers return -1 to keep a message from reaching
  // the window's procedure.
  if (result != 0) return result;
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void Attach(HWND window, clsPlugin* plugin) {
  SetWindowSubclass(window, &HookProc, kSubclassId, reinterpret_cast<DWORD_PTR>(plugin));
}

void Detach(HWND window) { RemoveWindowSubclass(window, &HookProc, kSubclassId); }

}  // namespace qx::PluginHook
