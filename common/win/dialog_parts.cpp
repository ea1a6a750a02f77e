/*
 * Builds, measures and places the controls of the kit's dialogs and runs their modal loop.
 * AddChild makes controls in a given font. MeasureText and ButtonWidth size controls from the font
 * each one actually uses, and the two sizing functions turn a wanted client size into a frame size
 * through FrameSizeFor. FittedDialog::Fit ties these together in a fixed order: fonts, then
 * Layout, then sizing. RunModal pumps the thread's messages while a DisabledWhileModal object
 * keeps the windows of the scope disabled.
 */
#include "common/win/dialog_parts.h"

#include <vector>

#include "common/win/dpi.h"
#include "common/win/window.h"

namespace qx::win {

HFONT DialogFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

HWND AddChild(HWND parent, const char* cls, const std::string& text, DWORD style, int id, DWORD exStyle, HFONT font) {
  // The control starts at 10x10 at the origin and is placed later by Place or by a layout.
  HWND w = CreateWindowExA(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisInstance(), nullptr);
  // FALSE skips the redraw, because the control has not been laid out yet.
  if (w && font) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return w;
}

SIZE MeasureText(HWND control, const std::string& text) {
  SIZE size = {0, 0};
  HDC dc = GetDC(control);
  if (!dc) return size;
  auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  // When the control has no font set, the dialog font is selected in its place.
  HGDIOBJ old = SelectObject(dc, font ? font : DialogFont());
  // An empty text is measured as "X" so the height is still one line, and its width is then set to
  // zero.
  const std::string measured = text.empty() ? std::string("X") : text;
  GetTextExtentPoint32A(dc, measured.c_str(), static_cast<int>(measured.size()), &size);
  if (text.empty()) size.cx = 0;
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

std::string WindowTextOf(HWND window) {
  const int n = GetWindowTextLengthA(window);
  if (n <= 0) return {};
  // The extra character is for the terminating zero that GetWindowTextA writes. The string is then
  // cut to the count returned, which may be shorter than the length asked for.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  const int got = GetWindowTextA(window, &text[0], n + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

int ButtonWidth(HWND button, int minimum) {
  // If the scaled padding is 24 and the scaled minimum is 88, a caption 50 pixels wide needs 74,
  // so the button is 88 wide.
  const int need = MeasureText(button, WindowTextOf(button)).cx + Scale(button, 24);
  const int least = Scale(button, minimum);
  return need > least ? need : least;
}

void FocusAndSelect(HWND edit) {
  SetFocus(edit);
  // The range 0 to -1 selects the whole text.
  SendMessageA(edit, EM_SETSEL, 0, -1);
}

void Place(HWND control, int x, int y, int width, int height) {
  SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SizeClientAndCentre(HWND window, int width, int height, HWND over) {
  const SIZE frame = FrameSizeFor(window, width, height);
  const int w = frame.cx;
  const int h = frame.cy;
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Only an existing, visible window is centred over; otherwise the whole primary screen is used.
  if (over && IsWindow(over) && IsWindowVisible(over)) GetWindowRect(over, &area);
  // For a screen 1920 pixels wide and a frame 400 wide, x is (1920 - 400) / 2 = 760.
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Keep the whole frame on the screen.
  const int maxX = GetSystemMetrics(SM_CXSCREEN) - w;
  const int maxY = GetSystemMetrics(SM_CYSCREEN) - h;
  // The right and bottom edges are clamped before zero, so a frame larger than the screen ends up
  // at the screen's top left.
  if (x > maxX) x = maxX;
  if (y > maxY) y = maxY;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void PlaceHighOnScreen(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // The zero size is ignored because of SWP_NOSIZE. On a screen 1080 pixels high, a window 300
  // high gets y = 780 / 3 = 260.
  SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 3, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SizeClient(HWND window, int width, int height) {
  const SIZE frame = FrameSizeFor(window, width, height);
  SetWindowPos(window, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

DialogSpacing SpacingFor(HWND dialog, HWND sample) {
  return {Scale(dialog, 11), Scale(dialog, 7), MeasureText(sample, "Xg").cy};
}

void FittedDialog::Fit(DialogPlace place, HWND over) {
  // Fonts go first so that Layout measures text in the font the controls will show. font_ keeps
  // the new font alive while the controls use it, and the stock font stands in when it cannot be
  // made.
  UseChildrenFont(Handle(), MessageFontFor(Dpi()), font_, DialogFont());
  const SIZE client = Layout();
  if (place == DialogPlace::Centred)
    SizeClientAndCentre(Handle(), client.cx, client.cy, over);
  else
    SizeClient(Handle(), client.cx, client.cy);
}

namespace {

// While a modal window shows, the windows of its scope take no input; they are enabled again
// when it goes (those that were enabled before and still exist).
class DisabledWhileModal {
 public:
  DisabledWhileModal(HWND dialog, HWND owner, ModalScope scope) : dialog_(dialog) {
    // ThreadWindows disables every top-level window of this thread except the dialog; Owner
    // disables only the owner, and only if it still exists.
    if (scope == ModalScope::ThreadWindows)
      EnumThreadWindows(GetCurrentThreadId(), &DisabledWhileModal::Disable, reinterpret_cast<LPARAM>(this));
    else if (owner && IsWindow(owner))
      Disable(owner, reinterpret_cast<LPARAM>(this));
  }
  ~DisabledWhileModal() { Enable(); }
  DisabledWhileModal(const DisabledWhileModal&) = delete;
  DisabledWhileModal& operator=(const DisabledWhileModal&) = delete;

  // Enables them again now (at most once); false when there were none.
  bool Enable() {
    // Clearing the list makes a second call, such as the destructor after RunModal, do nothing and
    // return false.
    const bool any = !disabled_.empty();
    for (HWND w : disabled_)
      if (IsWindow(w)) EnableWindow(w, TRUE);
    disabled_.clear();
    return any;
  }

 private:
  static BOOL CALLBACK Disable(HWND w, LPARAM self) {
    auto* me = reinterpret_cast<DisabledWhileModal*>(self);
    // Windows that were already disabled are not recorded, so they stay disabled afterwards.
    if (w != me->dialog_ && IsWindowEnabled(w)) {
      EnableWindow(w, FALSE);
      me->disabled_.push_back(w);
    }
    // TRUE keeps the enumeration going.
    return TRUE;
  }
  HWND dialog_;
  std::vector<HWND> disabled_;
};

}  // namespace

void RunModal(HWND dialog, HWND owner, const std::function<bool()>& done, ModalScope scope) {
  DisabledWhileModal disabled(dialog, owner, scope);
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  MSG m;
  // done is checked before each wait, so a condition set while handling a message ends the loop
  // after that message.
  while (IsWindow(dialog) && !done()) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) {
      // 0 means WM_QUIT was taken, and posting it again with its exit code lets the outer loop end
      // too. -1 is an error and only ends this loop.
      if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // Messages the dialog takes for keyboard navigation are handled there and are not dispatched
    // again.
    if (IsDialogMessageA(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // The owner comes back before the dialog goes, so that it is the window activated next.
  if (disabled.Enable() && scope == ModalScope::Owner && IsWindow(owner) && IsWindowVisible(owner))
    SetActiveWindow(owner);
}

}  // namespace qx::win
