#pragma once
// The dots per inch of the monitor a window is on, and what follows from it. Our layouts are
// written in pixels at 96 dpi (100 %) and go through Scale; fonts are made for the window's dpi,
// and made anew when WM_DPICHANGED says the window's dpi changed (docs/shared-plumbing.md).
#include <windows.h>

#include "common/win/dpi_scale.h"
#include "common/win/handles.h"

namespace qx::win {

// The window's dpi: GetDpiForWindow where the system has it (Windows 10 1607 on), else the
// screen's LOGPIXELSY; 96 when neither gives a usable answer. Null: the screen's.
int DpiOf(HWND window);

// The system's dpi (the screen's LOGPIXELSY): what the stock fonts and SystemParametersInfo's
// metrics are made for.
int SystemDpi();

// `pixels` of a 96-dpi layout for `window`.
inline int Scale(HWND window, int pixels) { return ScaleToDpi(pixels, DpiOf(window)); }

// The system's message font (the dialog font) made for `dpi`: SystemParametersInfoForDpi where
// the system has it, else SystemParametersInfo's (made for the system's dpi) scaled; a font like
// the stock GUI font when neither answers.
UniqueFont MessageFontFor(int dpi);

// A font like `model` (a stock font, made for the system's dpi) made for `dpi`.
UniqueFont FontLikeFor(HFONT model, int dpi);

// Gives each child window of `parent` `font`, and redraws them.
void SetChildrenFont(HWND parent, HFONT font);

// Gives each child of `parent` `font` (`fallback` when `font` is none, it could not be made) and
// keeps it in `kept`, letting go of the font kept before once no child uses it.
void UseChildrenFont(HWND parent, UniqueFont font, UniqueFont& kept, HFONT fallback);

// The window size whose client area is `width` x `height`, with `window`'s style and frame at
// its dpi.
SIZE FrameSizeFor(HWND window, int width, int height);

// The rectangle a WM_DPICHANGED message suggests (its lParam). Anyone can send the message, so
// false when lParam is null, not readable memory of this process, or no rectangle a window can
// take.
bool SuggestedRectangle(LPARAM lParam, RECT& rect);

}  // namespace qx::win
