/*
 * Turns values into and out of the sensor's wire format: names for result codes, the tick count of
 * T, 12-byte command packets, fields of answers and frame headers, the subtraction of a reference
 * frame from an exposure, and the trigger-photodiode sample count. The functions keep no state and
 * touch only the bytes passed to them.
 */
#include "sensor_usb/tkr_protocol.h"

#include <cmath>
#include <cstring>

namespace tkr {

const char* ResultName(std::int32_t result) {
  switch (result) {
    case kOk: return "Ok";
    case kIncomplete: return "Incomplete";
    case kInvalidHandle: return "InvalidHandle";
    case kNoMemory: return "NoMemory";
    case kTimeout: return "Timeout";
    case kInvalidParameter: return "InvalidParameter";
    case kDummyFrame: return "DummyFrame";
    // Any unlisted value is a system error code passed through, so 87, for example, also gives
    // "SystemError".
    default: return "SystemError";
  }
}

std::uint32_t TickCount(double t, bool limit) {
  if (std::isnan(t)) return 0;
  if (limit && t > 10000.0) t = 10000.0;
  // For example, 0.5 s gives 15000 ticks; with limit, 20000 becomes 10000 and so 300,000,000
  // ticks.
  double ticks = std::trunc(t * 30000.0);
  // Beyond what a 64-bit integer holds the conversion is undefined: clamp first.
  constexpr double kMax = 9.2e18;
  if (ticks > kMax) ticks = kMax;
  if (ticks < -kMax) ticks = -kMax;
  // Going through a signed 64-bit value makes a negative count wrap: -1.0 gives -30000, which is
  // sent as 4294937296.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(ticks)));
}

CommandPacket MakeCommand(std::uint8_t code, std::uint16_t a, std::uint16_t b, std::uint32_t value,
                          std::uint8_t trailer0, std::uint8_t trailer1) {
  CommandPacket c{};
  c.Bytes[0] = kCommandMarker;
  c.Bytes[1] = code;
  c.Bytes[2] = std::uint8_t(a >> 8);
  c.Bytes[3] = std::uint8_t(a);
  c.Bytes[4] = std::uint8_t(b >> 8);
  c.Bytes[5] = std::uint8_t(b);
  c.Bytes[6] = std::uint8_t(value >> 24);
  c.Bytes[7] = std::uint8_t(value >> 16);
  c.Bytes[8] = std::uint8_t(value >> 8);
  c.Bytes[9] = std::uint8_t(value);
  c.Bytes[10] = trailer0;
  c.Bytes[11] = trailer1;
  return c;
}

CommandPacket MakeCommand(std::uint8_t code, const SensorParams& p) {
  return MakeCommand(code, p.A, p.B, TickCount(p.T, true));
}

SensorInfo DecodeInformationAnswer(const std::uint8_t* answer) {
  SensorInfo info{};
  info.A = Be16(answer + 2);
  info.B = Be16(answer + 4);
  // A and B are read high byte first, but the tick count is read low byte first and has one added
  // before dividing by 30000.
  info.T = (double(Le32(answer + 6)) + 1.0) / 30000.0;
  info.SensorId = Le16(answer + 10);
  info.Type = answer[14];
  info.Further = answer[15];
  return info;
}

SensorInfo DecodeWriteAnswer(const std::uint8_t* answer, WriteKind kind, const SensorInfo& before) {
  SensorInfo info = before;
  info.A = Be16(answer + 2);
  info.B = Be16(answer + 4);
  info.T = double(static_cast<std::int32_t>(Le32(answer + 6)) / 30000);
  info.SensorId = kind == WriteKind::Eeprom ? Le16(answer + 10) : Be16(answer + 10);
  info.Type = std::uint8_t(answer[14] >> 4);
  info.Further = std::uint8_t(answer[14] & 0x0F);
  return info;
}

std::uint32_t FrameTag(const std::uint8_t* frame) { return Le32(frame + 6); }

namespace {
bool HostIsLittleEndian() {
  const std::uint16_t one = 1;
  std::uint8_t low;
  // The byte at the lowest address of the value 1 is 1 only on a little-endian host.
  std::memcpy(&low, &one, 1);
  return low == 1;
}
}  // namespace

void CorrectFrame(std::uint8_t* first, const std::uint8_t* second, const FrameGeometry& g) {
  const std::uint32_t end = g.SampleEnd();
  // For the small frame SampleEnd is 3012013, so (3012013 - 14 + 1) / 2 = 1,506,000 samples, one
  // per pixel.
  const std::size_t samples = (end - kFrameHeaderBytes + 1) / 2;  // every sample that starts before end
  if (HostIsLittleEndian()) {
    // Native 16-bit loads and stores (unaligned ones, through memcpy), which the compiler
    // turns into a vector loop.
    std::uint8_t* p = first + kFrameHeaderBytes;
    const std::uint8_t* q = second + kFrameHeaderBytes;
    for (std::size_t k = 0; k < samples; ++k) {
      std::uint16_t x, y;
      std::memcpy(&x, p + 2 * k, 2);
      std::memcpy(&y, q + 2 * k, 2);
      // The subtraction stops at zero, so a reference sample above the exposure gives 0 instead of
      // wrapping around.
      x = x > y ? std::uint16_t(x - y) : std::uint16_t(0);
      std::memcpy(p + 2 * k, &x, 2);
    }
    return;
  }
  // On a big-endian host each sample is built from its two bytes, low byte first, as the frame
  // stores them.
  for (std::size_t k = 0; k < samples; ++k) {
    const std::size_t i = kFrameHeaderBytes + 2 * k;
    const unsigned x = unsigned(first[i]) | (unsigned(first[i + 1]) << 8);
    const unsigned y = unsigned(second[i]) | (unsigned(second[i + 1]) << 8);
    const unsigned d = x > y ? x - y : 0;
    first[i] = std::uint8_t(d);
    first[i + 1] = std::uint8_t(d >> 8);
  }
}

std::int64_t TrigPdSampleCount(double seconds) {
  // One second gives 15000000 / 7168 = 2092.6, which is cut to 2092.
  const double n = std::trunc(seconds * 15000000.0 / 7168.0);
  // The negated comparison also rejects NaN, since NaN fails every comparison.
  if (!(n >= 0.0) || n > double(kMaxTrigPdSamples)) return -1;
  return static_cast<std::int64_t>(n);
}

}  // namespace tkr
