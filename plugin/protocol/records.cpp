/*
 * Fills and reads the fixed-layout protocol records: ANSI fields are cut so a terminating zero
 * remains, the 122-unit status text is padded with spaces, and the status and capability records
 * are built with their booleans in the 16-bit form.
 */
#include "plugin/protocol/records.h"

#include <algorithm>
#include <cstring>

namespace qx {

void CopyAnsiField(char* field, std::size_t width, const std::string& text) {
  std::memset(field, 0, width);
  if (width == 0) return;
  // The memset runs first, so for width 4 and text "ABCDE" only "ABC" is copied and the fourth
  // byte stays zero.
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

std::string ReadAnsiField(const char* field, std::size_t width) {
  const void* zero = std::memchr(field, 0, width);
  // A field that holds no zero byte is read in full, all width bytes.
  std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : width;
  return std::string(field, n);
}

void SetExStatusText(ExStatusRecord& rec, const std::u16string& text) {
  std::size_t n = std::min(text.size(), kExStatusTextUnits);
  for (std::size_t i = 0; i < kExStatusTextUnits; ++i) rec.InfoStr[i] = i < n ? text[i] : u' ';
}

ExStatusRecord MakeExStatusRecord(std::int32_t code, bool dlgActive, const std::u16string& text) {
  ExStatusRecord rec;
  rec.StatusCode = code;
  rec.DlgActive = ToBool16(dlgActive);
  SetExStatusText(rec, text);
  return rec;
}

CapabilitiesRecord MakeCapabilitiesRecord() {
  CapabilitiesRecord rec;
  const bool flags[6] = {true, true, false, true, true, false};
  for (int i = 0; i < 6; ++i) rec.Flags[i] = ToBool16(flags[i]);
  return rec;
}

}  // namespace qx
