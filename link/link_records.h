#pragma once
// The control channel's fixed-size records: message codes, record sizes, field offsets, and
// the reading and writing of their fields. Texts are ANSI, NUL-padded byte arrays; integers are
// little-endian. Every read and write is bounded by the record's own size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::link {

// Message codes.
enum Code : std::uint32_t {
  kIdentify = 1002,
  kFindPatient = 1003,
  kShowPatient = 1004,
  kAddPatient = 1005,
  kChangePatient = 1006,
  kAddPatientEx = 1007,
  kChangePatientEx = 1008,
  kGetImage = 1010,
  kSearchImage = 1012,
  kIgnored = 1013,
  kFindImages = 1015,
  kCurrentPatient = 1016,
  kSelectedImageInfo = 1017,
  kSelectedImageCard = 1018,
  kLogin = 1019,
  kLogout = 1020,
  kGroupLogin = 1021,
  kExtended = 1500,
};

// A text field: offset and size in bytes.
struct Field {
  std::size_t Offset;
  std::size_t Size;
};

// How many bytes a reply must carry to hold a field: a reply that ends before the field an
// operation reads its result from does not answer the operation.
constexpr std::size_t Through(Field f) { return f.Offset + f.Size; }
constexpr std::size_t ThroughI32(std::size_t offset) { return offset + 4; }

// A record of a fixed size whose first field is its size.
class Record {
 public:
  explicit Record(std::size_t size = 0) : bytes_(size, 0) {
    if (size >= 4) SetI32(0, static_cast<std::int32_t>(size));
  }
  std::size_t Size() const { return bytes_.size(); }
  const unsigned char* Data() const { return bytes_.data(); }
  unsigned char* Data() { return bytes_.data(); }
  void Clear();  // zero-fills and sets the size field again

  // The text up to the first NUL, never beyond the field or the record.
  std::string Text(Field f) const;
  // Zero-fills the field and copies the text in, cut to leave at least one NUL in the field.
  void SetText(Field f, const std::string& text);
  std::int32_t I32(std::size_t offset) const;
  void SetI32(std::size_t offset, std::int32_t value);
  std::int16_t I16(std::size_t offset) const;
  void SetI16(std::size_t offset, std::int16_t value);
  double F64(std::size_t offset) const;
  void SetF64(std::size_t offset, double value);
  // Copies at most Size() bytes of `data` over the start of the record.
  void CopyFrom(const void* data, std::size_t length);

 private:
  std::vector<unsigned char> bytes_;
};

// Identification reply (1002).
namespace ident {
inline constexpr std::size_t kSize = 84;
inline constexpr std::size_t kWindow = 4, kMajor = 8, kMinor = 12, kRevision = 16;
inline constexpr Field kName{20, 64};
}  // namespace ident

// Patient search record (1003, 1004).
namespace search {
inline constexpr std::size_t kSize = 584;
inline constexpr Field kId{4, 64}, kFirst{68, 256}, kLast{324, 256};
inline constexpr std::size_t kFound = 580;
}  // namespace search

// Patient record (1005, 1006, 1016) and the extended one (1007, 1008).
namespace patient {
inline constexpr std::size_t kSize = 2244, kExSize = 3524;
inline constexpr Field kId{4, 64}, kFName{68, 256}, kLName{324, 256}, kAdress{580, 256}, kTelOne{836, 256},
    kTelTwo{1092, 256}, kSex{1348, 64}, kEmail{1412, 256}, kMobile{1668, 256}, kBirthdate{1924, 64},
    kComments{1988, 256}, kOtherIds{2244, 256}, kExtra{2500, 1024};
}  // namespace patient

// Image-information record (1010, 1012 out; 1010 back).
namespace imginfo {
inline constexpr std::size_t kSize = 388;
inline constexpr Field kId{4, 64}, kPath{68, 64}, kTemp{132, 256};
inline constexpr Field kReplyPath{132, 256};
}  // namespace imginfo

// Image-search record (1012, 1015, 1017).
namespace imgsearch {
inline constexpr std::size_t kSize = 1540;
inline constexpr Field kPatient{4, 64}, kPicture{68, 256}, kDate{324, 64}, kToothGroups{388, 256}, kType{644, 256},
    kComment{900, 256}, kOrgPath{1156, 256}, kToothGroupName{1412, 64}, kXray{1476, 64};
}  // namespace imgsearch

// Image-card record (1018).
namespace card {
inline constexpr std::size_t kSize = 20336;
inline constexpr std::size_t kCardId = 4;
inline constexpr Field kPatient{8, 64}, kXml{72, 20001}, kPath{20073, 256};
inline constexpr std::size_t kGetImages = 20330, kGetOriginals = 20332;
}  // namespace card

// Login record (1019, 1020, 1021).
namespace login {
inline constexpr std::size_t kSize = 2144;
inline constexpr Field kName{4, 256}, kPassword{260, 256}, kAdminName{516, 256}, kAdminPassword{772, 256},
    kPrefix{1028, 64}, kFirst{1092, 256}, kLast{1348, 256}, kWorkstation{1624, 256}, kGroup{1888, 256};
inline constexpr std::size_t kResult = 1604, kAdmin = 1608, kApprove = 1610, kDelete = 1612, kEdit = 1614,
                             kPrint = 1616, kExport = 1618, kImport = 1620, kCapture = 1622, kNinth = 1880,
                             kRights = 1884;
}  // namespace login

// Extended command record (1500).
namespace ext {
inline constexpr std::size_t kSize = 26236;
inline constexpr std::size_t kCommand = 4, kParam1 = 8, kParam2 = 12, kParam3 = 16, kParam4 = 20, kFloat = 24,
                             kDate = 56;
// Texts 1 to 10.
constexpr Field TextField(int n) {
  if (n >= 1 && n <= 4) return Field{88 + static_cast<std::size_t>(n - 1) * 256, 256};
  if (n >= 5 && n <= 10) return Field{1112 + static_cast<std::size_t>(n - 5) * 1024, 1024};
  return Field{0, 0};
}
enum Command : std::int32_t { kWorklist = 0, kRespPerson = 1, kShowObject = 2, kSession = 3 };
}  // namespace ext

}  // namespace qx::link
