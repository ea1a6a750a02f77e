#include "sensor_usb/sensor_library.h"

#include <cstring>
#include <new>
#include <vector>

namespace tkr {

namespace {

class NewFrameAllocator : public FrameAllocator {
 public:
  std::uint8_t* Allocate(std::size_t bytes) override { return new (std::nothrow) std::uint8_t[bytes]; }
  void Release(std::uint8_t* p) override { delete[] p; }
};

// One frame buffer, given back on every path.
class FrameBuffer {
 public:
  FrameBuffer(FrameAllocator& a, std::size_t bytes) : a_(a), p_(a.Allocate(bytes)) {}
  ~FrameBuffer() {
    if (p_) a_.Release(p_);
  }
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  std::uint8_t* Get() const { return p_; }

 private:
  FrameAllocator& a_;
  std::uint8_t* p_;
};

}  // namespace

FrameAllocator& HeapFrameAllocator() {
  static NewFrameAllocator heap;
  return heap;
}

// Writes one command and reads the sensor's 16-byte answer; a short answer is incomplete.
std::int32_t Library::Command(int slot, const CommandPacket& c, std::uint8_t* answer, std::uint32_t boundMs) {
  std::uint32_t n = 0;
  std::int32_t r = table_.WritePipeSync(slot, c.Bytes, kCommandBytes, n);
  if (r) return r;
  r = boundMs ? table_.ReadPipeWithin(slot, answer, kAnswerBytes, n, boundMs)
              : table_.ReadPipeSync(slot, answer, kAnswerBytes, n);
  if (r) return r;
  return n == kAnswerBytes ? kOk : kIncomplete;
}

// Every information read is a probe: the opening of a target, the image reads' size check and
// the caller's own query all end within the probe bound on a sensor that does not answer.
std::int32_t Library::ReadInformation(int slot, const SensorParams& p, SensorInfo& info) {
  std::uint8_t answer[kAnswerBytes] = {};
  const std::int32_t r = Command(slot, MakeCommand(kCmdReadInfo, p), answer, kProbeTimeoutMs);
  if (r == kOk) info = DecodeInformationAnswer(answer);
  return r;
}

std::int32_t Library::GetSensorInformation(int slot, const SensorParams* params, SensorInfo* info) {
  if (!params || !info) return kInvalidParameter;
  return ReadInformation(slot, *params, *info);
}

int Library::OpenTargetDevice(std::int32_t product, std::int32_t sensorId) {
  int opened[kSlotCount];
  int n = 0;
  while (n < kSlotCount) {
    const int slot = OpenDevice(product);
    if (slot < 0) break;
    opened[n++] = slot;
  }
  const SensorParams probe{700, 500, {}, 100.0};
  int found = -1;
  for (int i = 0; i < n; ++i) {
    const int slot = opened[i];
    if (OpenPipe(slot) != slot) continue;  // closed by the failed pipe discovery
    SensorInfo info{};
    if (ReadInformation(slot, probe, info) == kOk && info.SensorId == static_cast<std::uint16_t>(sensorId)) {
      found = slot;
    } else {
      // Another sensor, or one that did not answer within the probe bound: not usable.
      CloseDevice(slot);
    }
  }
  return found;
}

std::uint32_t Library::ImageTimeoutMs(double t) {
  // The sensor integrates for T milliseconds at most 10 s (a T that is no number: the longest).
  const double integration = t >= 0 && t <= 10000.0 ? t : t < 0 ? 0.0 : 10000.0;
  return std::uint32_t(integration) + 1 + kReadOutTimeoutMs;
}

std::int32_t Library::GetXrayImage(int slot, std::uint8_t* buffer, std::uint32_t* count, const ImageRequest* request) {
  if (!buffer || !count || !request) return kInvalidParameter;
  *count = 0;
  const CommandPacket c = MakeCommand(request->Mode, request->Params);
  SensorInfo info{};
  if (ReadInformation(slot, request->Params, info) == kOk) large_ = (info.Type & 0x80) != 0;
  const std::uint32_t bound = ImageTimeoutMs(request->Params.T);
  std::uint8_t answer[kAnswerBytes];
  std::int32_t r = Command(slot, c, answer, bound);
  if (r) return r;
  return ReadFrame(slot, buffer, GeometryFor(large_).ReadBytes, *count, bound);
}

std::int32_t Library::GetXrayCorrectionImage(int slot, std::uint8_t* buffer, std::uint32_t* count,
                                             const ImageRequest* request) {
  if (!buffer || !count || !request) return kInvalidParameter;
  *count = 0;
  const SensorParams& p = request->Params;
  SensorInfo info{};
  std::int32_t r = ReadInformation(slot, p, info);
  if (r) return r;
  large_ = (info.Type & 0x80) != 0;
  const FrameGeometry& g = GeometryFor(large_);

  // Every answer and frame within the image bound: a sensor that falls silent in the middle of
  // its read-out ends the call with 17 instead of holding the caller for ever.
  const std::uint32_t bound = ImageTimeoutMs(p.T);
  std::uint8_t answer[kAnswerBytes];
  r = Command(slot, MakeCommand(request->Mode, p), answer, bound);
  if (r) return r;
  FrameBuffer first(frames_, g.BufferBytes);
  if (!first.Get()) return kNoMemory;
  std::uint32_t n = 0;
  r = ReadFrame(slot, first.Get(), g.ReadBytes, n, bound);
  if (r) return r;
  if (n < g.CorrectedBytes) return kIncomplete;  // the correction would read past the frame

  r = Command(slot, MakeCommand(kCmdReferenceFrame, p.A, p.B, FrameTag(first.Get()) - 1), answer, bound);
  if (r) return r;
  FrameBuffer second(frames_, g.BufferBytes);
  if (!second.Get()) return kNoMemory;
  r = ReadFrame(slot, second.Get(), g.ReadBytes, n, bound);
  *count = n;
  if (r) return r;
  if (n < g.CorrectedBytes) return kIncomplete;

  CorrectFrame(first.Get(), second.Get(), g);
  std::memcpy(buffer, first.Get(), g.CorrectedBytes);
  return kOk;
}

std::int32_t Library::ForceTrigAndGetDummy(int slot, std::uint8_t* buffer, std::uint32_t* count,
                                           const ImageRequest* request) {
  if (!buffer || !count || !request) return kInvalidParameter;
  *count = 0;
  std::uint32_t n = 0;
  const CommandPacket c = MakeCommand(kCmdForceTrigger, request->Params);
  std::int32_t r = table_.WritePipeSync(slot, c.Bytes, kCommandBytes, n);
  if (r) return r;
  const std::uint32_t size = GeometryFor(large_).ReadBytes;
  const std::uint32_t bound = ImageTimeoutMs(request->Params.T);
  r = ReadFrame(slot, buffer, size, *count, bound);
  if (r || *count == 0) return r;
  if (*count >= 2 && buffer[1] == kFrameMarker) return kOk;
  r = ReadFrame(slot, buffer, size, *count, bound);
  if (r) return r;
  return *count == kAnswerBytes && buffer[1] == kDummyMarker ? kDummyFrame : kOk;
}

std::int32_t Library::GetTrigPdData(int slot, double duration, std::uint16_t* samples, std::uint32_t* count,
                                    const SensorParams* params) {
  if (!count || !params) return kInvalidParameter;
  *count = 0;
  const std::int64_t n = TrigPdSampleCount(duration);
  if (n < 0 || (n > 0 && !samples)) return kInvalidParameter;
  std::int32_t r = table_.SetInPipeTimeout(slot, kTrigPdTimeoutMs);
  if (r) return r;
  std::uint8_t packet[kAnswerBytes];
  r = Command(slot, MakeCommand(kCmdTrigPdStart, *params), packet);
  if (r) return r;
  for (std::int64_t i = 0; i < n; ++i) {
    r = table_.ReadPipeSync(slot, packet, kAnswerBytes, *count);
    if (r) return r;
    if (*count < 14) return kIncomplete;  // the sample lives in bytes 12 and 13
    samples[i] = Le16(packet + 12);
  }
  return kOk;
}

std::int32_t Library::StopTrigPdData(int slot, std::uint8_t* buffer, std::uint32_t* count, const SensorParams* params) {
  if (!buffer || !count || !params) return kInvalidParameter;
  *count = 0;
  const CommandPacket c = MakeCommand(kCmdTrigPdStop, *params);
  if (table_.FlushInPipe(slot) == kOk) {
    // The drain ends at the first silence: bound it by the sampling time-out even when no
    // sampling set it, and by a packet count for a sensor that never falls silent.
    table_.SetInPipeTimeout(slot, kTrigPdTimeoutMs);
    std::uint32_t n = 0;
    if (table_.WritePipeSync(slot, c.Bytes, kCommandBytes, n) == kOk) {
      for (int i = 0; i < kMaxDrainPackets; ++i) {
        if (table_.ReadPipeSync(slot, buffer, kAnswerBytes, n) != kOk) break;
        *count = n;
      }
    }
  }
  return table_.SetInPipeTimeout(slot, 0);
}

std::int32_t Library::WriteCommand(int slot, const CommandPacket& c, WriteKind kind, SensorInfo* info) {
  std::uint8_t answer[kAnswerBytes];
  const std::int32_t r = Command(slot, c, answer);
  if (r == kOk) *info = DecodeWriteAnswer(answer, kind, *info);
  return r;
}

std::int32_t Library::WriteEEPROM(int slot, const SensorParams* params, SensorInfo* info) {
  if (!params || !info) return kInvalidParameter;
  const CommandPacket c = MakeCommand(kCmdWriteEeprom, params->A, params->B, TickCount(params->T, false), 0x12, 0x34);
  return WriteCommand(slot, c, WriteKind::Eeprom, info);
}

std::int32_t Library::WriteSerialNo(int slot, const SerialParams* params, SensorInfo* info) {
  if (!params || !info) return kInvalidParameter;
  const SensorParams& p = params->Params;
  const CommandPacket c = MakeCommand(kCmdWriteSerial, p.A, p.B, TickCount(p.T, false),
                                      std::uint8_t(params->SerialNo >> 8), std::uint8_t(params->SerialNo));
  return WriteCommand(slot, c, WriteKind::SerialNo, info);
}

}  // namespace tkr
