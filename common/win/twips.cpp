#include "common/win/twips.h"

namespace qx::win {

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kDefaultDpi = 96;

int HorizontalDpi(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return kDefaultDpi;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(window, dc);
  return dpi > 0 ? dpi : kDefaultDpi;
}

}  // namespace

int PixelsToTwips(HWND window, int pixels) { return MulDiv(pixels, kTwipsPerInch, HorizontalDpi(window)); }

int TwipsToPixels(HWND window, int twips) { return MulDiv(twips, HorizontalDpi(window), kTwipsPerInch); }

}  // namespace qx::win
