#include "conn/scramble.h"

namespace qx::conn {

namespace {

const char kKey[] = "gqG!ni)OgQ2/<XI2n)4h).OzTu97!qK!B";
constexpr int kKeyLength = sizeof kKey - 1;

// Key positions run 1..kKeyLength and start over after the last one.
int Advance(int p) { return p >= kKeyLength ? 1 : p + 1; }
int KeyShift(int p) { return static_cast<unsigned char>(kKey[p - 1]) - 31; }

}  // namespace

std::string ScramblePassword(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  int p = 0;
  for (char ch : text) {
    int c = static_cast<unsigned char>(ch);
    if (c >= 32 && c <= 122) {
      p = Advance(p);
      c += KeyShift(p);
      if (c > 122) c -= 91;
    }
    // Codes 8..13 are stored as 2..7. Codes 2..7 themselves are stored as 8..13, which the
    // scrambler never produces otherwise, so that they too come back unchanged.
    if (c >= 8 && c <= 13) {
      c -= 6;
    } else if (c >= 2 && c <= 7) {
      c += 6;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string UnscramblePassword(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  int p = 0;
  for (char ch : text) {
    int c = static_cast<unsigned char>(ch);
    if (c >= 32 && c <= 122) {
      p = Advance(p);
      c -= KeyShift(p);
      if (c < 32) c += 91;
    }
    if (c >= 2 && c <= 7) {
      c += 6;
    } else if (c >= 8 && c <= 13) {
      c -= 6;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace qx::conn
