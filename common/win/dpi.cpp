/*
 * Finds the dpi a window is shown at and builds fonts and frame sizes for it. The per-monitor
 * user32 functions are looked up by name once. Where one is missing, the code falls back to the
 * system-wide dpi and the classic call. Fonts are rescaled from the dpi their metrics were read at
 * to the target dpi and handed out as UniqueFont owners. SuggestedRectangle checks the rectangle
 * an lParam points at before a caller uses it.
 */
#include "common/win/dpi.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qx::win {

namespace {

// The per-monitor functions of user32, where the system has them (Windows 10 1607 on; Windows 7
// and 8 have none of them). Looked up once; they never change while the process runs.
struct PerMonitorFunctions {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

  // Each pointer stays null when user32 lacks the export, and every caller checks it before
  // calling.
  GetDpiForWindowFunction GetDpiForWindow = nullptr;
  SystemParametersInfoForDpiFunction SystemParametersInfoForDpi = nullptr;
  AdjustWindowRectExForDpiFunction AdjustWindowRectExForDpi = nullptr;

  PerMonitorFunctions() {
    // GetModuleHandleA takes no reference, and if user32 is not loaded all three pointers stay
    // null.
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return;
    GetDpiForWindow = Find<GetDpiForWindowFunction>(user32, "GetDpiForWindow");
    SystemParametersInfoForDpi = Find<SystemParametersInfoForDpiFunction>(user32, "SystemParametersInfoForDpi");
    AdjustWindowRectExForDpi = Find<AdjustWindowRectExForDpiFunction>(user32, "AdjustWindowRectExForDpi");
  }

 private:
  template <typename Function>
  static Function Find(HMODULE module, const char* name) {
    // The detour through void* converts the FARPROC into the typed function pointer.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

const PerMonitorFunctions& PerMonitor() {
  // A function-local static is initialised once, on the first call, even when several threads make
  // that call at once.
  static const PerMonitorFunctions functions;
  return functions;
}

// Larger than any screen: a suggested rectangle beyond it is not believed.
constexpr LONG kMaxCoordinate = 1 << 16;

bool Readable(const void* address, std::size_t size) {
  MEMORY_BASIC_INFORMATION info = {};
  // Only the region holding the first byte is checked, so a range that runs past that region's end
  // counts as unreadable.
  if (VirtualQuery(address, &info, sizeof info) != sizeof info) return false;
  if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) return false;
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  if ((info.Protect & kReadable) == 0) return false;
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  const auto regionEnd = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
  return begin + size <= regionEnd;
}

UniqueFont FontFrom(LOGFONTW font, int from, int to) {
  font.lfHeight = RescaleDpi(font.lfHeight, from, to);
  font.lfWidth = RescaleDpi(font.lfWidth, from, to);
  return UniqueFont(CreateFontIndirectW(&font));
}

}  // namespace

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  // Without a screen DC the default dpi is assumed.
  if (!screen) return kDefaultDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return UsableDpi(dpi);
}

int DpiOf(HWND window) {
  const auto getDpiForWindow = PerMonitor().GetDpiForWindow;
  if (window && getDpiForWindow) {
    const int dpi = static_cast<int>(getDpiForWindow(window));
    // A dpi that UsableDpi would change is treated as unusable, and the system dpi is used
    // instead.
    if (UsableDpi(dpi) == dpi) return dpi;
  }
  return SystemDpi();
}

UniqueFont MessageFontFor(int dpi) {
  dpi = UsableDpi(dpi);
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  const auto forDpi = PerMonitor().SystemParametersInfoForDpi;
  if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi)))
    return FontFrom(metrics.lfMessageFont, dpi, dpi);
  metrics.cbSize = sizeof metrics;
  // The system-wide metrics are for the system dpi, so the font is rescaled from that dpi to the
  // target.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    return FontFrom(metrics.lfMessageFont, SystemDpi(), dpi);
  return FontLikeFor(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), dpi);
}

UniqueFont FontLikeFor(HFONT model, int dpi) {
  LOGFONTW font = {};
  // A null model, or one whose object cannot be read in full, yields an empty owner.
  if (!model || GetObjectW(model, sizeof font, &font) != sizeof font) return UniqueFont();
  return FontFrom(font, SystemDpi(), dpi);
}

void SetChildrenFont(HWND parent, HFONT font) {
  // Only direct children are walked, in z-order, and TRUE redraws each one.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void UseChildrenFont(HWND parent, UniqueFont font, UniqueFont& kept, HFONT fallback) {
  SetChildrenFont(parent, font.Get() ? font.Get() : fallback);
  // The old font is released only after every child has switched to the new one, so no child is
  // left using a deleted font.
  kept = std::move(font);
}

SIZE FrameSizeFor(HWND window, int width, int height) {
  RECT frame = {0, 0, width, height};
  const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
  const int dpi = DpiOf(window);
  const auto forDpi = PerMonitor().AdjustWindowRectExForDpi;
  // At the system's dpi the frame is what it has always been.
  if (dpi == SystemDpi() || !forDpi || !forDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  // The adjusted rectangle grows to negative left and top values, so its extents give the full
  // frame size.
  return {frame.right - frame.left, frame.bottom - frame.top};
}

bool SuggestedRectangle(LPARAM lParam, RECT& rect) {
  const auto* suggested = reinterpret_cast<const RECT*>(lParam);
  // The pointer is tested for readable memory before it is read.
  if (!suggested || !Readable(suggested, sizeof *suggested)) return false;
  const RECT r = *suggested;
  const auto inRange = [](LONG v) { return v > -kMaxCoordinate && v < kMaxCoordinate; };
  // Each edge must lie strictly between -65536 and 65536.
  if (!inRange(r.left) || !inRange(r.top) || !inRange(r.right) || !inRange(r.bottom)) return false;
  // An empty or inverted rectangle is refused.
  if (r.right <= r.left || r.bottom <= r.top) return false;
  rect = r;
  return true;
}

}  // namespace qx::win
