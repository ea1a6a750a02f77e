#include "outside/image/region.h"

#include <algorithm>
#include <cmath>

namespace qx::image {

namespace {

// The pixel columns of one row whose centres lie within a polygon, as [first, last] spans.
void FillPolygonRow(Bitmap& b, const std::vector<Point>& poly, std::uint32_t y, std::uint16_t value) {
  const double yc = y + 0.5;
  std::vector<double> crossings;
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = poly[i];
    const Point& q = poly[(i + 1) % n];
    if (p.Y == q.Y) continue;  // horizontal edges add no crossing
    const double y0 = std::min(p.Y, q.Y), y1 = std::max(p.Y, q.Y);
    // Half-open in y, so a corner shared by two edges counts once.
    if (yc < y0 || yc >= y1) continue;
    crossings.push_back(p.X + (yc - p.Y) * double(q.X - p.X) / double(q.Y - p.Y));
  }
  std::sort(crossings.begin(), crossings.end());
  for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
    // Centres x + 0.5 within [left, right], edges included.
    const double first = std::ceil(crossings[i] - 0.5);
    const double last = std::floor(crossings[i + 1] - 0.5);
    const double lo = std::max(first, 0.0);
    const double hi = std::min(last, double(b.Width) - 1);
    for (double x = lo; x <= hi; ++x) b.At(static_cast<std::uint32_t>(x), y) = value;
  }
}

}  // namespace

void Region::AddPolygon(std::vector<Point> corners) {
  if (corners.size() >= 3) polygons_.push_back(std::move(corners));
}

void FillRegion(Bitmap& b, const Region& region, std::uint16_t value) {
  for (const auto& poly : region.Polygons()) {
    std::int64_t top = poly[0].Y, bottom = poly[0].Y;
    for (const auto& p : poly) {
      top = std::min<std::int64_t>(top, p.Y);
      bottom = std::max<std::int64_t>(bottom, p.Y);
    }
    top = std::max<std::int64_t>(top, 0);
    bottom = std::min<std::int64_t>(bottom, std::int64_t(b.Height) - 1);
    for (std::int64_t y = top; y <= bottom; ++y) FillPolygonRow(b, poly, static_cast<std::uint32_t>(y), value);
  }
}

}  // namespace qx::image
