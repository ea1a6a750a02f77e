/*
 * Shows the plug-in's own message box: ShowDlg fills a heap-allocated frmDlgBox, and Load builds
 * the window, sounds the exclamation, makes it topmost and, when Annoying, starts the repeat
 * timer. From the moment Load sets owned_, the object lives exactly as long as its window, because
 * OnFinalMessage deletes it. Unload, reached from OK, Escape, Enter or the frame's close, kills
 * the timer and destroys the window. With Style 1, ShowDlg then waits in a thread-modal loop until
 * the window is gone.
 */
#include "plugin/config/frmDlgBox.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>

#include "common/win/dialog_parts.h"
#include "common/win/dpi.h"
#include "common/win/twips.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/ui_context.h"

namespace qx::config {

namespace {

// Timer ID used by SetTimer in Load and OnAnnoyanceTimer, and by KillTimer in Unload and
// WM_DESTROY.
constexpr UINT_PTR kTmrAnnoyance = 1;
// Delay before the first repeat, in milliseconds. Later repeats use kAnnoyanceMs.
constexpr UINT kFirstAnnoyanceMs = 10000;
constexpr UINT kAnnoyanceMs = 30000;
// Widest the message text may wrap to, in 96-dpi pixels passed through Scale.
constexpr int kMaxTextWidth = 480;

// SND_ASYNC returns at once without waiting for the sound. SND_NODEFAULT plays nothing at all when
// the alias has no sound assigned.
void Exclamation() { PlaySoundA("SystemExclamation", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT); }

// The box's own font: the system font, made for its dpi. (The window helper's PrepareWindow gives
// the controls the dialog font over it, as it always has.)
HFONT StockSystemFont() { return static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// Changes only the z-order. SWP_NOACTIVATE keeps a repeat from taking activation away from the
// window the user is working in.
void MakeTopmost(HWND w) { SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

}  // namespace

// A function-local static, built on first use and shared by every caller in the process.
UiContext& Ui() {
  static UiContext context;
  return context;
}

HWND frmDlgBox::Load() {
  // Owned by the message owner (the host's window once the host has connected), so it stays
  // with the window the user works in.
  HWND owner = Ui().MessageOwner && IsWindow(Ui().MessageOwner) ? Ui().MessageOwner : nullptr;
  // The system-colour index plus one is how a class background names a system colour instead of a
  // real brush.
  const win::WindowClass windowClass{kDlgBoxClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                                     LoadCursor(nullptr, IDC_ARROW)};
  if (!Create(windowClass, Title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME | WS_EX_TOPMOST,
              {CW_USEDEFAULT, CW_USEDEFAULT, 300, 150, owner})) {
    // Creation failed before owned_ was set, so no window will delete the object; it is deleted
    // here and the caller gets null.
    delete this;
    return nullptr;
  }
  // Set only after Create succeeded. From here on, destroying the window deletes this object.
  owned_ = true;
  HWND hwnd = Handle();
  SetTag(Handle(), kDlgBoxTextId);
  // Falls back to the stock font on the next line when no scaled font came back.
  font_ = win::FontLikeFor(StockSystemFont(), Dpi());
  const HFONT systemFont = font_.Get() ? font_.Get() : StockSystemFont();
  msgLabel_ = win::AddChild(Handle(), "STATIC", Message, SS_LEFT | SS_NOPREFIX, 0, 0, systemFont);
  OKButton_ = win::AddChild(Handle(), "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 0, systemFont);
  SetTag(OKButton_, kOkButtonTextId);
  // Subclasses the OK button with `this` as its data, so that Escape or Enter pressed while it has
  // focus closes the box.
  SetWindowSubclass(OKButton_, &frmDlgBox::ButtonProc, 1, reinterpret_cast<DWORD_PTR>(this));

  if (Ui().Dialogs) Ui().Dialogs->PrepareWindow(Handle());
  Layout();
  win::PlaceHighOnScreen(Handle());
  TranslateWindow(Handle());
  // Translation can destroy the window, which also deletes this object, so the check uses the
  // saved hwnd rather than any member.
  if (!IsWindow(hwnd)) return nullptr;
  // Replaces whatever translation put in the caption with the caller's Title.
  SetWindowTextA(Handle(), Title.c_str());
  Exclamation();
  MakeTopmost(Handle());
  if (Annoying) {
    // The first repeat comes after 10 s. OnAnnoyanceTimer then switches the timer to 30 s.
    annoyanceInterval_ = kFirstAnnoyanceMs;
    SetTimer(Handle(), kTmrAnnoyance, annoyanceInterval_, nullptr);
  }
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  SetFocus(OKButton_);
  return Handle();
}

void frmDlgBox::Layout() {
  // 120 twips is 8 px at 96 dpi. It is used as the margin on every side and as the gap above the
  // button.
  const int left = win::TwipsToPixels(Handle(), 120);
  // DT_CALCRECT with DT_WORDBREAK keeps this width and returns the wrapped text's real extent in
  // right and bottom.
  RECT text = {0, 0, Scale(kMaxTextWidth), 0};
  HDC dc = GetDC(msgLabel_);
  // Measures with the label's actual font, which PrepareWindow may have changed, so the size
  // matches what the label draws.
  auto font = reinterpret_cast<HFONT>(SendMessageA(msgLabel_, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  DrawTextA(dc, Message.c_str(), static_cast<int>(Message.size()), &text,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  if (old) SelectObject(dc, old);
  ReleaseDC(msgLabel_, dc);
  // Example at 96 dpi: text measuring 200×32 gives clientW 216, the button at x (216-88)/2 = 64
  // and y 12+32+8 = 52, and a client height of 52+26+8 = 86.
  const int textW = std::max<int>(text.right, Scale(120));
  const int textH = std::max<int>(text.bottom, Scale(16));
  const int buttonW = Scale(88);
  const int buttonH = Scale(26);
  const int top = left + Scale(4);
  win::Place(msgLabel_, left, top, textW, textH);
  const int clientW = textW + 2 * left;
  win::Place(OKButton_, (clientW - buttonW) / 2, top + textH + left, buttonW, buttonH);
  win::SizeClient(Handle(), clientW, top + textH + left + buttonH + left);
}

void frmDlgBox::OnDpiChanged() {
  // Swaps in a font made for the new dpi, then reapplies the dialog font and recomputes sizes, in
  // the same order as Load.
  win::UseChildrenFont(Handle(), win::FontLikeFor(StockSystemFont(), Dpi()), font_, StockSystemFont());
  if (Ui().Dialogs) Ui().Dialogs->PrepareWindow(Handle());
  Layout();
}

void frmDlgBox::OnAnnoyanceTimer() {
  Exclamation();
  // On the first tick only, the interval becomes 30 s. SetTimer with the same ID replaces the
  // running timer.
  if (annoyanceInterval_ != kAnnoyanceMs) {
    annoyanceInterval_ = kAnnoyanceMs;
    SetTimer(Handle(), kTmrAnnoyance, annoyanceInterval_, nullptr);
  }
  MakeTopmost(Handle());
}

void frmDlgBox::Unload() {
  // After DestroyWindow this object has been deleted, so callers must not touch it.
  KillTimer(Handle(), kTmrAnnoyance);
  DestroyWindow(Handle());
}

LRESULT CALLBACK frmDlgBox::ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<frmDlgBox*>(data);
  // Escape or Enter on the focused OK button closes the box. `self` is gone afterwards, hence the
  // immediate return.
  if (msg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
    self->Unload();
    return 0;
  }
  // DLGC_WANTALLKEYS lets those keys reach this procedure instead of being handled as dialog
  // navigation.
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DefSubclassProc(hwnd, msg, wParam, lParam);
  // The subclass is removed on the button's last message; the message still goes on to the default
  // handler.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &frmDlgBox::ButtonProc, 1);
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT frmDlgBox::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // IDCANCEL: Escape, as the modal loop's keyboard navigation reports it.
      if ((LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) && HIWORD(wParam) == BN_CLICKED) Unload();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        Unload();
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kTmrAnnoyance) OnAnnoyanceTimer();
      return 0;
    case WM_ACTIVATE:
      // Whenever the box becomes active, keyboard focus goes back to OK so that Enter and Escape
      // keep working.
      if (LOWORD(wParam) != WA_INACTIVE && OKButton_) SetFocus(OKButton_);
      return 0;
    case WM_SETFOCUS:
      if (OKButton_) SetFocus(OKButton_);
      return 0;
    case WM_CLOSE: Unload(); return 0;
    // Also stops the timer when the window is destroyed without going through Unload, as ShowDlg
    // does when it destroys the box itself.
    case WM_DESTROY: KillTimer(Handle(), kTmrAnnoyance); return 0;
    default: break;
  }
  return Window::HandleMessage(msg, wParam, lParam);
}

void ShowDlg(const std::string& msg, const std::string& Caption, std::int32_t Style, bool Annoying) {
  // The arrow cursor is shown while the box is set up; the previous cursor is restored at the end.
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_ARROW));
  auto* box = new frmDlgBox();
  box->Title = Caption;
  box->Message = msg;
  // Any Style other than 1 is stored as 0, meaning modeless.
  box->Style = Style == 1 ? 1 : 0;
  box->Annoying = Annoying;
  HWND window = box->Load();  // the window owns the object from here on
  // A null window means Load failed and has already deleted the object, so there is nothing to
  // wait for.
  if (window && Style == 1) {
    // Modal for the user: the program's other windows wait until the box has gone.
    win::RunModal(
        window, nullptr, [] { return false; }, win::ModalScope::ThreadWindows);
    if (IsWindow(window)) DestroyWindow(window);  // the program is quitting
  }
  DoEvents();
  SetCursor(previous);
}

}  // namespace qx::config
