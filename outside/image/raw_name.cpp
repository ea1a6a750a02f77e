/*
 * Builds and parses the raw file base names. RawBaseName formats the capture time and the
 * dimensions with snprintf and cuts each time field to its digit width by a modulo. ParseRawName
 * strips folder and extension with BaseName and splits on underscores with Fields. It then fills
 * Time and the dimensions independently, each only when its own fields pass the checks.
 */
#include "outside/image/raw_name.h"

#include <cstdio>
#include <vector>

namespace qx::image {

namespace {

// Five digits could reach 99999, so this bound is checked separately from the length.
constexpr std::uint32_t kMaxDimension = 65535;

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Precondition: positions at to at+count-1 exist and hold digits; callers check the lengths and
// AllDigits first.
int Digits(const std::string& s, std::size_t at, std::size_t count) {
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

std::optional<std::uint32_t> Dimension(const std::string& s) {
  // The five-digit cap keeps Digits within int. Leading zeros are accepted: "00640" gives 640.
  if (!AllDigits(s) || s.size() > 5) return std::nullopt;
  const int v = Digits(s, 0, s.size());
  if (v < 1 || static_cast<std::uint32_t>(v) > kMaxDimension) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::vector<std::string> Fields(const std::string& base) {
  // The list starts with one empty field, so "a__b" gives "a", "", "b", and an empty base gives
  // one empty field.
  std::vector<std::string> out(1);
  for (char c : base) {
    if (c == '_')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

}  // namespace

std::string RawBaseName(const CaptureTime& t, std::uint32_t width, std::uint32_t height) {
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d_%u_%u", t.Year % 10000, t.Month % 100, t.Day % 100,
                t.Hour % 100, t.Minute % 100, t.Second % 100, unsigned(width), unsigned(height));
  return name;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = base.rfind('.');
  // The search runs after the folder is removed, so a dot in a folder name is never taken:
  // "x.y/a.b.raw" gives "a.b".
  if (dot != std::string::npos) base.erase(dot);
  return base;
}

RawName ParseRawName(const std::string& path) {
  RawName out;
  const auto fields = Fields(BaseName(path));
  // Fields after the fourth, such as the "_2" suffix, are ignored.
  if (fields.size() >= 2 && fields[0].size() == 8 && fields[1].size() == 6 && AllDigits(fields[0]) &&
      AllDigits(fields[1])) {
    const CaptureTime t{Digits(fields[0], 0, 4), Digits(fields[0], 4, 2), Digits(fields[0], 6, 2),
                        Digits(fields[1], 0, 2), Digits(fields[1], 2, 2), Digits(fields[1], 4, 2)};
    if (IsValid(t)) out.Time = t;
  }
  if (fields.size() >= 4) {
    const auto w = Dimension(fields[2]);
    const auto h = Dimension(fields[3]);
    // The width and the height are set together or not at all.
    if (w && h) {
      out.Width = w;
      out.Height = h;
    }
  }
  return out;
}

}  // namespace qx::image
