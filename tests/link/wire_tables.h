/*
 * Describes each record of the control channel as a table of named fields with byte offsets and
 * sizes, and WireRecord binds one of those tables to a byte vector. Every read or write looks its
 * field up by name, refuses a field that runs past the end of the bytes and checks integer widths,
 * so a cut reply throws instead of being read past its end. Integers are assembled byte by byte,
 * low byte first, whatever the machine's order; texts are zero-padded and read up to the first
 * NUL. The patient tables copy kPatientFields during static initialisation, which relies on it
 * being defined above them.
 */
#pragma once
// The control channel's records as the host sees them, written by hand from the record tables
// of the channel (identification, patient search, patient, extended patient, image information,
// image search, image card, login, extended command), on purpose without link/link_records.h:
// a wrong offset in the library must not be able to hide behind the same wrong offset here.
// WireRecord reads and writes fields by name, little-endian, texts NUL-padded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx::link::test {

// Offset counts bytes from the start of the record, not from the previous field; Size is the
// field's full width, including any text padding.
struct WireField {
  const char* Name;
  std::size_t Offset;
  std::size_t Size;
};

// Size is the whole record's length. The table test expects Fields in ascending offset order, with
// the last field ending exactly at Size.
struct WireLayout {
  const char* Name;
  std::size_t Size;
  std::vector<WireField> Fields;
};

// Five four-byte integers (20 bytes) plus a 64-byte name make 84.
inline const WireLayout kIdentificationRecord{
    "identification",
    84,
    {{"size", 0, 4}, {"window", 4, 4}, {"major", 8, 4}, {"minor", 12, 4}, {"revision", 16, 4}, {"name", 20, 64}}};

// 1003 reply: text2 and text3 are the first and last name; 1004 request: text2 is lOptions.
inline const WireLayout kPatientSearchRecord{
    "patient search", 584, {{"size", 0, 4}, {"id", 4, 64}, {"text2", 68, 256}, {"text3", 324, 256}, {"found", 580, 4}}};

// Shared by the plain and extended patient layouts, so both keep the same offsets for these twelve
// fields.
inline const std::vector<WireField> kPatientFields = {
    {"size", 0, 4},       {"ID", 4, 64},         {"FName", 68, 256},      {"LName", 324, 256},
    {"Adress", 580, 256}, {"TelOne", 836, 256},  {"TelTwo", 1092, 256},   {"Sex", 1348, 64},
    {"Email", 1412, 256}, {"Mobile", 1668, 256}, {"Birthdate", 1924, 64}, {"Comments", 1988, 256}};

// Comments ends at 1988 + 256 = 2244.
inline const WireLayout kPatientRecord{"patient", 2244, kPatientFields};

// Appends OtherIDs at 2244, ending at 2500, and Extra at 2500, ending at 2500 + 1024 = 3524.
inline WireLayout ExtendedPatientLayout() {
  WireLayout l{"extended patient", 3524, kPatientFields};
  l.Fields.push_back({"OtherIDs", 2244, 256});
  l.Fields.push_back({"Extra", 2500, 1024});
  return l;
}
// Built by a function because the extended table is the shared patient fields with two more
// appended.
inline const WireLayout kExtendedPatientRecord = ExtendedPatientLayout();

// GetImage request: id, path, temp; SearchImage request: id = patient id, path = date text;
// 1010 reply: the picture path in the third field.
inline const WireLayout kImageInformationRecord{
    "image information", 388, {{"size", 0, 4}, {"id", 4, 64}, {"path", 68, 64}, {"third", 132, 256}}};

// xray ends at 1476 + 64 = 1540.
inline const WireLayout kImageSearchRecord{"image search",
                                           1540,
                                           {{"size", 0, 4},
                                            {"patient", 4, 64},
                                            {"picture", 68, 256},
                                            {"date", 324, 64},
                                            {"toothgroups", 388, 256},
                                            {"type", 644, 256},
                                            {"comment", 900, 256},
                                            {"orgpath", 1156, 256},
                                            {"groupname", 1412, 64},
                                            {"xray", 1476, 64}}};

// The 20001-byte xml puts path at the odd offset 20073. path ends at 20329, the one-byte unused1
// brings getimages to 20330, and unused2 ends at 20336.
inline const WireLayout kImageCardRecord{"image card",
                                         20336,
                                         {{"size", 0, 4},
                                          {"cardid", 4, 4},
                                          {"patient", 8, 64},
                                          {"xml", 72, 20001},
                                          {"path", 20073, 256},
                                          {"unused1", 20329, 1},
                                          {"getimages", 20330, 2},
                                          {"getoriginals", 20332, 2},
                                          {"unused2", 20334, 2}}};

// result lies at bytes 1604 to 1607, the edge the short-reply cases test. Bytes 1882 and 1883,
// between ninth and lrights, belong to no field and stay zero in built records.
inline const WireLayout kLoginRecord{"login",
                                     2144,
                                     {{"size", 0, 4},
                                      {"name", 4, 256},
                                      {"password", 260, 256},
                                      {"adminname", 516, 256},
                                      {"adminpassword", 772, 256},
                                      {"prefix", 1028, 64},
                                      {"first", 1092, 256},
                                      {"last", 1348, 256},
                                      {"result", 1604, 4},
                                      {"admin", 1608, 2},
                                      {"approve", 1610, 2},
                                      {"delete", 1612, 2},
                                      {"edit", 1614, 2},
                                      {"print", 1616, 2},
                                      {"export", 1618, 2},
                                      {"import", 1620, 2},
                                      {"capture", 1622, 2},
                                      {"workstation", 1624, 256},
                                      {"ninth", 1880, 2},
                                      {"lrights", 1884, 4},
                                      {"group", 1888, 256}}};

// Bytes 32 to 55 and 64 to 87 belong to no field; unused covers the rest up to 26236.
inline const WireLayout kExtendedCommandRecord{"extended command",
                                               26236,
                                               {{"size", 0, 4},
                                                {"command", 4, 4},
                                                {"p1", 8, 4},
                                                {"p2", 12, 4},
                                                {"p3", 16, 4},
                                                {"p4", 20, 4},
                                                {"float", 24, 8},
                                                {"date", 56, 8},
                                                {"text1", 88, 256},
                                                {"text2", 344, 256},
                                                {"text3", 600, 256},
                                                {"text4", 856, 256},
                                                {"text5", 1112, 1024},
                                                {"text6", 2136, 1024},
                                                {"text7", 3160, 1024},
                                                {"text8", 4184, 1024},
                                                {"text9", 5208, 1024},
                                                {"text10", 6232, 1024},
                                                {"unused", 7256, 18980}}};

// The bytes of one record, read and written by field name.
class WireRecord {
 public:
  // Takes bytes of any length, such as a received reply. Neither the length nor the size field is
  // checked against the layout until a field is accessed.
  WireRecord(const WireLayout& layout, std::vector<unsigned char> bytes) : layout_(&layout), bytes_(std::move(bytes)) {}
  // A zero-filled record whose size field holds its size.
  explicit WireRecord(const WireLayout& layout) : WireRecord(layout, std::vector<unsigned char>(layout.Size, 0)) {
    SetI32("size", static_cast<std::int32_t>(layout.Size));
  }

  const std::vector<unsigned char>& Bytes() const { return bytes_; }
  std::size_t Length() const { return bytes_.size(); }

  // Reads the whole field and cuts at the first NUL; a field with no NUL comes back at its full
  // width.
  std::string Text(const char* name) const {
    const WireField f = Find(name);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + f.Offset), f.Size);
    return s.substr(0, s.find('\0'));
  }
  // The width check in Unsigned makes I32 on a two-byte field throw; the cast restores negative
  // values written by SetI32.
  std::int32_t I32(const char* name) const { return static_cast<std::int32_t>(Unsigned(Find(name), 4)); }
  std::int16_t I16(const char* name) const { return static_cast<std::int16_t>(Unsigned(Find(name), 2)); }
  // Copies eight bytes in the machine's own byte order, with no width check against the field.
  double F64(const char* name) const {
    const WireField f = Find(name);
    double d = 0;
    std::memcpy(&d, bytes_.data() + f.Offset, 8);
    return d;
  }
  // True when every byte of the field is zero.
  bool Zero(const char* name) const {
    const WireField f = Find(name);
    for (std::size_t i = 0; i < f.Size; ++i) {
      if (bytes_[f.Offset + i]) return false;
    }
    return true;
  }

  // The text must leave room for at least one NUL, so a 64-byte id takes up to 63 characters.
  // Clearing the whole field first leaves no tail of a longer earlier text.
  WireRecord& SetText(const char* name, const std::string& text) {
    const WireField f = Find(name);
    if (text.size() >= f.Size) throw std::logic_error(std::string("text too long for ") + name);
    std::memset(bytes_.data() + f.Offset, 0, f.Size);
    std::memcpy(bytes_.data() + f.Offset, text.data(), text.size());
    return *this;
  }
  // Goes through an unsigned value so the shifts in SetUnsigned are defined for negative numbers.
  WireRecord& SetI32(const char* name, std::int32_t v) { return SetUnsigned(name, static_cast<std::uint32_t>(v), 4); }
  WireRecord& SetI16(const char* name, std::int16_t v) { return SetUnsigned(name, static_cast<std::uint16_t>(v), 2); }
  // Like F64, writes eight bytes in the machine's order without a width check.
  WireRecord& SetF64(const char* name, double v) {
    std::memcpy(bytes_.data() + Find(name).Offset, &v, 8);
    return *this;
  }

 private:
  // Linear search by name, used by every accessor. A field past the end of the bytes throws
  // out_of_range, and an unknown name throws invalid_argument.
  WireField Find(const char* name) const {
    for (const WireField& f : layout_->Fields) {
      if (std::string(f.Name) == name) {
        if (f.Offset + f.Size > bytes_.size()) throw std::out_of_range(std::string("record too short for ") + name);
        return f;
      }
    }
    throw std::invalid_argument(std::string("no field ") + name + " in " + layout_->Name);
  }
  // Low byte first: the bytes 01 02 00 00 give 0x0201, which is 513.
  std::uint32_t Unsigned(const WireField& f, std::size_t width) const {
    if (f.Size != width) throw std::logic_error(std::string("field ") + f.Name + " has another width");
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(bytes_[f.Offset + i]) << (8 * i);
    return v;
  }
  // Writes the low byte first, mirroring Unsigned: 2144 = 0x0860 becomes 60 08 00 00.
  WireRecord& SetUnsigned(const char* name, std::uint32_t v, std::size_t width) {
    const WireField f = Find(name);
    if (f.Size != width) throw std::logic_error(std::string("field ") + name + " has another width");
    for (std::size_t i = 0; i < width; ++i) bytes_[f.Offset + i] = static_cast<unsigned char>(v >> (8 * i));
    return *this;
  }

  // Only a pointer is kept, so the layout must outlive the record; the k-tables here are statics.
  const WireLayout* layout_;
  std::vector<unsigned char> bytes_;
};

}  // namespace qx::link::test
