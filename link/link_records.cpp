/*
 * Reads and writes the fields of a byte-vector record, each access first passing through Inside so
 * nothing touches a byte past the record's end. Out-of-range reads give empty text or zero, and
 * out-of-range writes do nothing.
 */
#include "link/link_records.h"

#include <algorithm>
#include <cstring>

namespace qx::link {

namespace {

// The part of [offset, offset + size) that lies inside a record of `total` bytes.
std::size_t Inside(std::size_t offset, std::size_t size, std::size_t total) {
  // Example: a 64-byte field at 2240 in a 2244-byte record keeps 4 bytes; a field at or past the
  // end keeps none.
  if (offset >= total) return 0;
  return std::min(size, total - offset);
}

}  // namespace

void Record::Clear() {
  std::fill(bytes_.begin(), bytes_.end(), 0);
  if (bytes_.size() >= 4) SetI32(0, static_cast<std::int32_t>(bytes_.size()));
}

std::string Record::Text(Field f) const {
  const std::size_t n = Inside(f.Offset, f.Size, bytes_.size());
  if (n == 0) return {};
  const char* begin = reinterpret_cast<const char*>(bytes_.data() + f.Offset);
  const void* nul = std::memchr(begin, 0, n);
  // Without a NUL in the field, all n bytes are the text.
  return std::string(begin, nul ? static_cast<const char*>(nul) - begin : n);
}

void Record::SetText(Field f, const std::string& text) {
  const std::size_t n = Inside(f.Offset, f.Size, bytes_.size());
  if (n == 0) return;
  std::memset(bytes_.data() + f.Offset, 0, n);
  // Copying at most n - 1 bytes keeps the field's last byte NUL: a 100-character text in a 64-byte
  // field keeps 63.
  std::memcpy(bytes_.data() + f.Offset, text.data(), std::min(text.size(), n - 1));
}

std::int32_t Record::I32(std::size_t offset) const {
  if (Inside(offset, 4, bytes_.size()) < 4) return 0;
  const unsigned char* p = bytes_.data() + offset;
  // Built from single bytes, so the little-endian layout holds whatever the machine's byte order.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

void Record::SetI32(std::size_t offset, std::int32_t value) {
  if (Inside(offset, 4, bytes_.size()) < 4) return;
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::int16_t Record::I16(std::size_t offset) const {
  if (Inside(offset, 2, bytes_.size()) < 2) return 0;
  return static_cast<std::int16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

void Record::SetI16(std::size_t offset, std::int16_t value) {
  if (Inside(offset, 2, bytes_.size()) < 2) return;
  const auto v = static_cast<std::uint16_t>(value);
  bytes_[offset] = static_cast<unsigned char>(v);
  bytes_[offset + 1] = static_cast<unsigned char>(v >> 8);
}

double Record::F64(std::size_t offset) const {
  double d = 0;
  // Unlike the integers, the double's 8 bytes are copied as the machine stores them.
  if (Inside(offset, 8, bytes_.size()) == 8) std::memcpy(&d, bytes_.data() + offset, 8);
  return d;
}

void Record::SetF64(std::size_t offset, double value) {
  if (Inside(offset, 8, bytes_.size()) == 8) std::memcpy(bytes_.data() + offset, &value, 8);
}

void Record::CopyFrom(const void* data, std::size_t length) {
  if (!data) return;
  // Shorter data leaves the rest of the record as it was; the size field is overwritten by the
  // data's first four bytes like any other.
  std::memcpy(bytes_.data(), data, std::min(length, bytes_.size()));
}

}  // namespace qx::link
