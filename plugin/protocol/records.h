#pragma once
// Fixed-layout records of the host protocol. Every record is little-endian, integers are
// 32 bits, booleans are 16 bits (-1 true, 0 false), ANSI texts are zero-filled fixed arrays,
// and the first field is the record's own size, which equals the WM_COPYDATA cbData.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx {

using Bool16 = std::int16_t;
constexpr Bool16 kTrue16 = -1;
constexpr Bool16 kFalse16 = 0;
inline Bool16 ToBool16(bool b) { return b ? kTrue16 : kFalse16; }

constexpr std::size_t kExStatusTextUnits = 122;

#pragma pack(push, 1)

struct StatusRecord {  // code 6
  std::int32_t cbSize = 12;
  std::int32_t StatusCode = 0;
  Bool16 DlgActive = 0;
  std::int16_t Padding = 0;
};

struct ExStatusRecord {  // code 6, when there is a status text
  std::int32_t cbSize = 256;
  std::int32_t StatusCode = 0;
  Bool16 DlgActive = 0;
  char16_t InfoStr[kExStatusTextUnits] = {};
  std::int16_t Padding = 0;
};

struct InformationRecord {  // code 4
  std::int32_t cbSize = 336;
  std::int32_t Field1 = 0;    // sent as 1
  std::int32_t Field2 = 0;    // sent as 16
  std::int32_t Reserved = 0;  // always sent as 0
  char Description[64] = {};
  char ProgramPath[256] = {};
};

struct CapabilitiesRecord {  // code 5
  std::int32_t cbSize = 20;
  std::int32_t Field1 = 0;
  Bool16 Flags[6] = {};
};

struct SensorCountRecord {  // code 30
  std::int32_t cbSize = 8;
  std::int32_t Count = 0;
};

struct SensorInformationRecord {  // code 31
  std::int32_t cbSize = 220;
  std::int32_t SensorNo = 0;
  std::int32_t Field1 = 0;  // sent as 1
  std::int32_t Field2 = 0;  // sent as 0
  char Description[64] = {};
  Bool16 RequestedNonZero = 0;
  std::int16_t Padding = 0;
  std::int32_t Field3 = 0;  // sent as 0
  std::int32_t Field4 = 0;  // sent as 1
  char Manufacturer[64] = {};
  char Identification[64] = {};
};

struct SecondsLeftRecord {  // code 7
  std::int32_t cbSize = 8;
  std::int32_t SecondsLeft = 0;
};

struct SettingsHeader {  // codes 11 and 12, followed by the text
  std::int32_t TotalSize = 0;
  std::int32_t Kind = 0;        // 0 = text settings
  std::int32_t TextLength = 0;  // terminating zero included
};

// Header of an image sent in memory form (code 21); the TIFF data follows at offset 312.
struct ImageCapturedRecord {
  std::int32_t cbSize = 0;
  std::int32_t ImageID = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  double WidthMm = 0;
  double HeightMm = 0;
  std::int32_t Reserved = 0;
  double CaptureTime = 0;  // days since 30 December 1899
  std::int32_t SensorNo = 0;
  std::int32_t Kind = 0;  // 0x8002 memory form, 2 file form
  char FileName[256] = {};
  std::int32_t DataSize = 0;
};

// Header of an image with two extra texts (code 24); the TIFF data follows at offset 2376.
struct ExImageCapturedRecord {
  ImageCapturedRecord Base;
  std::uint8_t Unused[16] = {};
  char SecondText[1024] = {};
  char FirstText[1024] = {};
};

#pragma pack(pop)

// The image messages: the header of the memory form, then the TIFF data; the file form is the
// header alone, 20 (code 21) or 4 (code 24) bytes longer, with the path at offset 52.
constexpr std::size_t kImageFileFormSize = 332;
constexpr std::size_t kExImageFileFormSize = 2380;

static_assert(sizeof(StatusRecord) == 12, "status record layout");
static_assert(sizeof(ExStatusRecord) == 256, "extended status record layout");
static_assert(offsetof(ExStatusRecord, InfoStr) == 10, "extended status text offset");
static_assert(sizeof(InformationRecord) == 336, "information record layout");
static_assert(offsetof(InformationRecord, ProgramPath) == 80, "information path offset");
static_assert(sizeof(CapabilitiesRecord) == 20, "capabilities record layout");
static_assert(sizeof(SensorCountRecord) == 8, "sensor count record layout");
static_assert(sizeof(SensorInformationRecord) == 220, "sensor information record layout");
static_assert(offsetof(SensorInformationRecord, RequestedNonZero) == 80, "sensor flag offset");
static_assert(offsetof(SensorInformationRecord, Manufacturer) == 92, "manufacturer offset");
static_assert(offsetof(SensorInformationRecord, Identification) == 156, "identification offset");
static_assert(sizeof(SecondsLeftRecord) == 8, "seconds left record layout");
static_assert(sizeof(SettingsHeader) == 12, "settings header layout");
static_assert(sizeof(ImageCapturedRecord) == 312, "image header layout");
static_assert(offsetof(ImageCapturedRecord, SensorNo) == 44, "image sensor offset");
static_assert(offsetof(ImageCapturedRecord, FileName) == 52, "image file name offset");
static_assert(offsetof(ImageCapturedRecord, ImageID) == 4, "image ID offset");
static_assert(offsetof(ImageCapturedRecord, Width) == 8, "image width offset");
static_assert(offsetof(ImageCapturedRecord, Height) == 12, "image height offset");
static_assert(offsetof(ImageCapturedRecord, WidthMm) == 16, "image width in millimetres offset");
static_assert(offsetof(ImageCapturedRecord, HeightMm) == 24, "image height in millimetres offset");
static_assert(offsetof(ImageCapturedRecord, Reserved) == 32, "image reserved field offset");
static_assert(offsetof(ImageCapturedRecord, CaptureTime) == 36, "image capture time offset");
static_assert(offsetof(ImageCapturedRecord, Kind) == 48, "image kind offset");
static_assert(offsetof(ImageCapturedRecord, DataSize) == 308, "image data size offset");
static_assert(sizeof(ExImageCapturedRecord) == 2376, "extended image header layout");
static_assert(offsetof(ExImageCapturedRecord, Base) == 0, "extended image header starts with the image header");
static_assert(offsetof(ExImageCapturedRecord, Unused) == 312, "extended image unused bytes offset");
static_assert(offsetof(ExImageCapturedRecord, SecondText) == 328, "second text offset");
static_assert(offsetof(ExImageCapturedRecord, FirstText) == 1352, "first text offset");
static_assert(kImageFileFormSize == sizeof(ImageCapturedRecord) + 20, "image file form size");
static_assert(kExImageFileFormSize == sizeof(ExImageCapturedRecord) + 4, "extended image file form size");

// Copies ANSI text into a fixed field: the field is zero-filled first and the text is cut so
// that at least one terminating zero byte remains.
void CopyAnsiField(char* field, std::size_t width, const std::string& text);

// Reads an ANSI field up to its first zero byte, never beyond the field.
std::string ReadAnsiField(const char* field, std::size_t width);

template <std::size_t N>
void CopyAnsiField(char (&field)[N], const std::string& text) {
  CopyAnsiField(field, N, text);
}
template <std::size_t N>
std::string ReadAnsiField(const char (&field)[N]) {
  return ReadAnsiField(field, N);
}

// The extended status text as stored in the record: 122 UTF-16 units, left-aligned, padded with
// spaces, longer text cut.
void SetExStatusText(ExStatusRecord& rec, const std::u16string& text);

ExStatusRecord MakeExStatusRecord(std::int32_t code, bool dlgActive, const std::u16string& text);

// The fixed capability flags the plug-in reports.
CapabilitiesRecord MakeCapabilitiesRecord();

}  // namespace qx
