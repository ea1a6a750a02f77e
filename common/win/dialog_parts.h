#pragma once
// Small pieces the kit's dialogs are built from: child controls in the dialog font, text
// measured in the font a control really uses (so a layout fits its translated texts), and the
// modal loop that keeps every other message of the thread flowing while a dialog is open.
#include <windows.h>

#include <functional>
#include <string>

namespace qx::win {

// The font of our dialogs (the system's default GUI font).
HFONT DialogFont();

// A child control of `parent` with the dialog font; null when it cannot be made.
HWND AddChild(HWND parent, const char* cls, const std::string& text, DWORD style, int id, DWORD exStyle = 0);

// Width and height in pixels of `text` (one line) in the font of `control`.
SIZE MeasureText(HWND control, const std::string& text);

// The text of a window or control.
std::string WindowTextOf(HWND window);

// The width a push button needs for its caption, at least `minimum` pixels.
int ButtonWidth(HWND button, int minimum = 88);

// Gives the edit field the focus with its whole text selected.
void FocusAndSelect(HWND edit);

void Place(HWND control, int x, int y, int width, int height);

// Sizes `window` so that its client area is `width` x `height` pixels, centred over `over` (the
// screen when null).
void SizeClientAndCentre(HWND window, int width, int height, HWND over);

// Shows `dialog` and processes the thread's messages (keyboard navigation through the dialog)
// until `done` says so or the dialog is gone; `owner` is disabled meanwhile. A WM_QUIT ends the
// loop and is posted again for the loop outside.
void RunModal(HWND dialog, HWND owner, const std::function<bool()>& done);

}  // namespace qx::win
