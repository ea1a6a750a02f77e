/*
 * Converts between twips and a window's pixels at its dpi.
 */
#include "common/win/twips.h"

#include "common/win/dpi.h"

namespace qx::win {

namespace {

constexpr int kTwipsPerInch = 1440;

}  // namespace

// MulDiv rounds to the nearest twip: at 144 dpi, 96 pixels give 96*1440/144 = 960.
int PixelsToTwips(HWND window, int pixels) { return MulDiv(pixels, kTwipsPerInch, DpiOf(window)); }

int TwipsToPixels(HWND window, int twips) { return MulDiv(twips, DpiOf(window), kTwipsPerInch); }

}  // namespace qx::win
