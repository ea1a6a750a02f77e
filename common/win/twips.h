#pragma once
// Twips (1/1440 inch), the unit stored window positions and layout sizes are given in, and the
// pixels of the monitor a window is on (its dpi, common/win/dpi.h; the screen's for no window). A
// screen that reports no resolution counts as 96 dpi.
#include <windows.h>

namespace qx::win {

int PixelsToTwips(HWND window, int pixels);
int TwipsToPixels(HWND window, int twips);

}  // namespace qx::win
