#pragma once
// A region made of polygons, filled into a bitmap. A pixel belongs to a polygon when its centre
// lies inside it (even-odd rule) or on its edge, so the right-angled triangle (0,0), (L,0),
// (0,L) covers L pixels of row 0, L-1 of row 1, ... and one of row L-1.
#include <cstdint>
#include <vector>

#include "outside/image/bitmap.h"

namespace qx::image {

struct Point {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

class Region {
 public:
  // A polygon of at least three corners; fewer are ignored.
  void AddPolygon(std::vector<Point> corners);
  bool Empty() const { return polygons_.empty(); }
  const std::vector<std::vector<Point>>& Polygons() const { return polygons_; }

 private:
  std::vector<std::vector<Point>> polygons_;
};

// Sets every pixel of the region to `value`; the parts outside the bitmap are left out.
void FillRegion(Bitmap& b, const Region& region, std::uint16_t value);

}  // namespace qx::image
