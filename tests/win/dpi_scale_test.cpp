// Scaling a 96-dpi layout to a monitor's resolution: the usual scales, rounding as MulDiv does,
// and resolutions no screen has counting as 96.
#include <gtest/gtest.h>

#include <limits>

#include "common/win/dpi_scale.h"

namespace qx::win {
namespace {

TEST(DpiScale, ScalesA96DpiLayout) {
  struct Case {
    int Pixels, Dpi, Expected;
  };
  const Case cases[] = {
      {88, 96, 88},    {26, 96, 26},                       // 100 %: unchanged
      {88, 120, 110},  {7, 120, 9},                        // 125 %: 8.75 rounds up
      {88, 144, 132},  {11, 144, 17},   {3, 144, 5},       // 150 %: halves round away from zero
      {88, 192, 176},  {-11, 192, -22},                    // 200 %, a negative font height
      {-11, 144, -17}, {0, 144, 0},                        //
      {88, 0, 88},     {88, -144, 88},  {88, 100000, 88},  // no screen has these: 96
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleToDpi(c.Pixels, c.Dpi), c.Expected) << c.Pixels << " px at " << c.Dpi << " dpi";
}

TEST(DpiScale, MovesBetweenTwoResolutions) {
  EXPECT_EQ(RescaleDpi(-16, 144, 96), -11);  // a font made for the system's 150 % on a 100 % monitor
  EXPECT_EQ(RescaleDpi(-11, 96, 144), -17);
  EXPECT_EQ(RescaleDpi(-16, 144, 144), -16);
  EXPECT_EQ(RescaleDpi(-16, 0, 192), -32);                                   // an unusable source counts as 96
  EXPECT_EQ(RescaleDpi(1 << 30, 96, 768), std::numeric_limits<int>::max());  // stops at the limit
  EXPECT_EQ(RescaleDpi(-(1 << 30), 96, 768), std::numeric_limits<int>::min());
}

TEST(DpiScale, UsableDpiKeepsRealResolutionsOnly) {
  EXPECT_EQ(UsableDpi(96), 96);
  EXPECT_EQ(UsableDpi(144), 144);
  EXPECT_EQ(UsableDpi(kMaxDpi), kMaxDpi);
  EXPECT_EQ(UsableDpi(0), kDefaultDpi);
  EXPECT_EQ(UsableDpi(-96), kDefaultDpi);
  EXPECT_EQ(UsableDpi(kMaxDpi + 1), kDefaultDpi);
}

}  // namespace
}  // namespace qx::win
