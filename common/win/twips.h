#pragma once
// Twips (1/1440 inch), the unit stored window positions and layout sizes are given in, and the
// pixels of the screen a window is on. A screen that reports no resolution counts as 96 dpi.
#include <windows.h>

namespace qx::win {

int PixelsToTwips(HWND window, int pixels);
int TwipsToPixels(HWND window, int twips);

}  // namespace qx::win
