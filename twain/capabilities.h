#pragma once
// Capabilities: the values an application negotiates with the source, and the containers they
// travel in. Every container from the application is checked (its handle, its type, its item
// type, its item count against the block's real size) before one value of it is used; a refused
// request changes nothing.
#include <cstdint>
#include <vector>

#include "twain/memory.h"

namespace qx::twain {

// The sensor's pixel pitch of 20 µm, as resolutions.
inline constexpr std::uint32_t kDotsPerInch = 1270;
inline constexpr std::uint32_t kDotsPerCentimetre = 500;

// A triplet's outcome: the return code, and the condition code the source reports for it.
struct Outcome {
  TW_UINT16 ReturnCode = TWRC_SUCCESS;
  TW_UINT16 Condition = TWCC_SUCCESS;
};
inline Outcome Failure(TW_UINT16 condition) { return {TWRC_FAILURE, condition}; }

// What the capabilities show of the device.
struct DeviceFacts {
  bool Online = false;
  // The finished image's size in pixels; 0 when no sensor is there.
  std::uint32_t ImageWidth = 0;
  std::uint32_t ImageHeight = 0;
  // The sensors are the integrator's kit's simulation: its images must say so.
  bool Simulated = false;
};

class Capabilities {
 public:
  // `bitDepth`: the settings' bit depth of the delivered image (8, 12 or 16); 12 and 16 give a
  // default of 16 bits.
  explicit Capabilities(int bitDepth);

  // One DG_CONTROL / DAT_CAPABILITY triplet. `negotiable`: the source is open and not enabled
  // (state 4), the only state in which values may change.
  Outcome Handle(TW_UINT16 msg, TW_CAPABILITY& cap, Memory& memory, bool negotiable, const DeviceFacts& device);

  TW_UINT16 XferMech() const { return static_cast<TW_UINT16>(Current(ICAP_XFERMECH)); }
  int BitDepth() const { return static_cast<int>(Current(ICAP_BITDEPTH)); }
  TW_UINT16 ImageFileFormat() const { return static_cast<TW_UINT16>(Current(ICAP_IMAGEFILEFORMAT)); }
  TW_UINT16 Units() const { return static_cast<TW_UINT16>(Current(ICAP_UNITS)); }
  // -1: as many as the application wants.
  std::int16_t XferCount() const { return static_cast<std::int16_t>(Current(CAP_XFERCOUNT) & 0xffff); }
  bool Indicators() const { return Current(CAP_INDICATORS) != 0; }
  // The bits per pixel a transfer by the current mechanism delivers (native: always 8).
  int TransferBits() const { return XferMech() == TWSX_NATIVE ? 8 : BitDepth(); }

  // The capabilities the source supports, in the order CAP_SUPPORTEDCAPS lists them.
  static const std::vector<TW_UINT16>& Supported();

 private:
  struct Value {
    TW_UINT16 Cap;
    std::uint32_t Default;
    std::uint32_t Current;
  };
  std::uint32_t Current(TW_UINT16 cap) const;
  Value* Find(TW_UINT16 cap);
  std::vector<Value> values_;  // the settable ones
};

// A FIX32 as the 32 bits a container item holds, and back.
std::uint32_t Fix32Bits(double value);
double Fix32Value(std::uint32_t bits);

}  // namespace qx::twain
