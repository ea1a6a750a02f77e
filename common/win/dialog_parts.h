#pragma once
// Small pieces the kit's dialogs are built from: child controls in the dialog font, text
// measured in the font a control really uses (so a layout fits its translated texts), and the
// modal loop that keeps every other message of the thread flowing while a dialog is open.
#include <windows.h>

#include <functional>
#include <string>

#include "common/win/handles.h"
#include "common/win/window.h"

namespace qx::win {

// The stock GUI font: the font of a control made without one. Our windows give their controls
// fonts made for their dpi instead (common/win/dpi.h: MessageFontFor, FontLikeFor).
HFONT DialogFont();

// A child control of `parent` in `font` (the dialog font unless told); null when it cannot be
// made.
HWND AddChild(HWND parent, const char* cls, const std::string& text, DWORD style, int id, DWORD exStyle = 0,
              HFONT font = DialogFont());

// Width and height in pixels of `text` (one line) in the font of `control`.
SIZE MeasureText(HWND control, const std::string& text);

// The text of a window or control.
std::string WindowTextOf(HWND window);

// The width a push button needs for its caption, at least `minimum` pixels of a 96-dpi layout
// (its padding and the minimum are scaled to the button's dpi).
int ButtonWidth(HWND button, int minimum = 88);

// Gives the edit field the focus with its whole text selected.
void FocusAndSelect(HWND edit);

void Place(HWND control, int x, int y, int width, int height);

// Sizes `window` so that its client area is `width` x `height` pixels, centred over `over` (the
// screen when null).
void SizeClientAndCentre(HWND window, int width, int height, HWND over);

// Moves `window` to the middle of the screen across and a third of the way down (the message
// box's and the About box's place).
void PlaceHighOnScreen(HWND window);

// Sizes `window` so that its client area is `width` x `height` pixels; its top left stays.
void SizeClient(HWND window, int width, int height);

// The spacing of our dialogs at a dialog's dpi: the margin around the controls and the gap
// between them (11 and 7 pixels at 96 dpi), and the height of a line of text in `sample`'s font.
struct DialogSpacing {
  int Margin;
  int Gap;
  int Line;
};
DialogSpacing SpacingFor(HWND dialog, HWND sample);

// Where a dialog sized to its controls goes once they are laid out.
enum class DialogPlace {
  Centred,  // centred over the window given (the screen when none): a dialog that opens
  Kept,     // its top left stays: a dialog whose dpi changed, at the place the system suggested
};

// A dialog sized to its controls, in the dialog font, that follows its dpi: Fit gives each
// control the dialog font made for the dialog's dpi, lets Layout place them and sizes the dialog
// to the client size Layout answers; a dpi change fits it again where the system put it.
class FittedDialog : public Window {
 protected:
  // Places the controls at the dialog's dpi; the client size they need.
  virtual SIZE Layout() = 0;
  void Fit(DialogPlace place, HWND over = nullptr);
  void OnDpiChanged() override { Fit(DialogPlace::Kept); }

 private:
  UniqueFont font_;  // the dialog font made for the dialog's dpi
};

// Which windows take no input while a modal window shows.
enum class ModalScope {
  Owner,          // its owner (a dialog over the window it was opened from)
  ThreadWindows,  // every other top-level window of the thread (the plug-in's message box)
};

// The one modal loop of our windows. Shows `dialog` and processes the thread's messages
// (keyboard navigation through the dialog) until `done` says so or the dialog is gone; the
// windows of `scope` are disabled meanwhile and enabled again afterwards (those that were enabled
// before and still exist). The close rule: a close of the program ends the loop, either because
// it destroyed the dialog or as a WM_QUIT, which is posted again for the loop outside. The
// dialog itself is left to its caller.
void RunModal(HWND dialog, HWND owner, const std::function<bool()>& done, ModalScope scope = ModalScope::Owner);

}  // namespace qx::win
