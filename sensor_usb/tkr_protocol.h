#pragma once
// The sensor's command protocol in plain C++: the 12-byte command packet, the 16-byte answer
// packets, the parameter and information records, the frame layouts and the correction of an
// exposure by its reference frame. Nothing here touches a device.
#include <cstddef>
#include <cstdint>

namespace tkr {

// Result codes of the library: 0 is success, every other value an error. Values not listed
// here are system error codes passed through unchanged.
enum Result : std::int32_t {
  kOk = 0,
  kIncomplete = 3,         // a pending transfer ended with an error or no bytes; a short answer
  kInvalidHandle = 5,      // the system reported ERROR_INVALID_HANDLE; a slot that is not usable
  kNoMemory = 9,           // ERROR_NOT_ENOUGH_MEMORY; a frame buffer could not be had
  kTimeout = 17,           // ERROR_SEM_TIMEOUT on a pipe read or write
  kInvalidParameter = 33,  // ERROR_INVALID_PARAMETER; also a missing caller buffer
  kDummyFrame = 65,        // the forced trigger answered with the dummy-frame marker
};

// "Timeout" and so on, for traces and messages; "SystemError" for a value not listed (a system
// error code passed through).
const char* ResultName(std::int32_t result);

#pragma pack(push, 4)
// Parameters passed in by the caller with every command.
struct SensorParams {
  std::uint16_t A;
  std::uint16_t B;
  std::uint8_t Unused[4];
  double T;
};
struct ImageRequest {
  std::uint8_t Mode;  // command code of the image command
  std::uint8_t Unused[7];
  SensorParams Params;
};
struct SerialParams {
  SensorParams Params;
  std::uint16_t SerialNo;
  std::uint8_t Unused[6];
};
// Filled from the sensor's answer.
struct SensorInfo {
  std::uint16_t A;
  std::uint16_t B;
  std::uint8_t Unused[4];
  double T;
  std::uint16_t SensorId;
  std::uint8_t Type;     // bit 7 set: large sensor
  std::uint8_t Further;  // further type information
};
#pragma pack(pop)
static_assert(sizeof(SensorParams) == 16 && offsetof(SensorParams, T) == 8, "SensorParams layout");
static_assert(sizeof(ImageRequest) == 24 && offsetof(ImageRequest, Params) == 8, "ImageRequest layout");
static_assert(sizeof(SerialParams) == 24 && offsetof(SerialParams, SerialNo) == 16, "SerialParams layout");
static_assert(sizeof(SensorInfo) == 20 && offsetof(SensorInfo, SensorId) == 16 && offsetof(SensorInfo, Type) == 18,
              "SensorInfo layout");

// Command codes.
enum Command : std::uint8_t {
  kCmdReferenceFrame = 3,
  kCmdTrigPdStart = 4,
  kCmdWriteEeprom = 5,
  kCmdReadInfo = 6,
  kCmdTrigPdStop = 7,
  kCmdForceTrigger = 8,
  kCmdWriteSerial = 15,
};

constexpr std::uint8_t kCommandMarker = 0xC8;
constexpr std::size_t kCommandBytes = 12;
constexpr std::size_t kAnswerBytes = 16;
constexpr std::uint8_t kFrameMarker = 0x81;  // byte 1 of an image frame
constexpr std::uint8_t kDummyMarker = 0x82;  // byte 1 of the forced trigger's dummy answer

// Frame layout: a 14-byte header, 16-bit samples low byte first, a 2-byte tail.
constexpr std::size_t kFrameHeaderBytes = 14;
constexpr std::size_t kFrameTailBytes = 2;

struct FrameGeometry {
  std::uint32_t ReadBytes;       // the length asked for by an image read
  std::uint32_t BufferBytes;     // each of the two frame buffers of a correction
  std::uint32_t CorrectedBytes;  // header + samples + tail
  std::uint16_t Width;           // pixels per row
  std::uint16_t Height;          // rows
  std::uint32_t SampleEnd() const { return CorrectedBytes - kFrameTailBytes - 1; }  // exclusive
  std::uint32_t PixelCount() const { return std::uint32_t(Width) * Height; }
};
// 1004 x 1500 = 1,506,000 samples and 1300 x 1706 = 2,217,800 samples.
constexpr FrameGeometry kSmallFrame{3020000, 3200000, 3012016, 1004, 1500};
constexpr FrameGeometry kLargeFrame{4450000, 4500000, 4435616, 1300, 1706};
static_assert(kSmallFrame.CorrectedBytes == kFrameHeaderBytes + 2 * 1004u * 1500u + kFrameTailBytes, "small frame");
static_assert(kLargeFrame.CorrectedBytes == kFrameHeaderBytes + 2 * 1300u * 1706u + kFrameTailBytes, "large frame");
inline const FrameGeometry& GeometryFor(bool large) { return large ? kLargeFrame : kSmallFrame; }

// The tick count of T sent in bytes 6 to 9: T (limited to 10000 when asked) times 30000, cut
// toward zero, low 32 bits. Values that no integer can hold are clamped; NaN counts as 0.
std::uint32_t TickCount(double t, bool limit);

// A command packet: marker, code, A and B high byte first, the 32-bit value most significant
// byte first, and the two trailer bytes.
struct CommandPacket {
  std::uint8_t Bytes[kCommandBytes];
};
CommandPacket MakeCommand(std::uint8_t code, std::uint16_t a, std::uint16_t b, std::uint32_t value,
                          std::uint8_t trailer0 = 0xAB, std::uint8_t trailer1 = 0xCD);
// The usual command: the tick count of the parameters' T, limited.
CommandPacket MakeCommand(std::uint8_t code, const SensorParams& p);

// Answer decodings. The packet must hold at least kAnswerBytes bytes.
SensorInfo DecodeInformationAnswer(const std::uint8_t* answer);
enum class WriteKind { Eeprom, SerialNo };
// Fills a copy of `before` (its unused bytes are kept).
SensorInfo DecodeWriteAnswer(const std::uint8_t* answer, WriteKind kind, const SensorInfo& before);

// The 32-bit value at bytes 6 to 9 of a frame header, least significant byte first.
std::uint32_t FrameTag(const std::uint8_t* frame);

// first[i] = max(first[i] - second[i], 0) for every sample from the header up to the end of
// the samples of `g`. Both buffers hold at least g.CorrectedBytes bytes.
void CorrectFrame(std::uint8_t* first, const std::uint8_t* second, const FrameGeometry& g);

// Trigger-photodiode samples in a sampling of `seconds` (one every 7168 periods of 15 MHz),
// cut toward zero; negative on a value that cannot be a count (NaN, negative, too large).
std::int64_t TrigPdSampleCount(double seconds);
constexpr std::int64_t kMaxTrigPdSamples = 0x7FFFFFFF / 2;

inline std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace tkr
