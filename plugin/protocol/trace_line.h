#pragma once
// One trace datagram: "[" + tick count + "]" + text, cut to 399 bytes, then one zero byte.
#include <cstdint>
#include <string>

namespace qx {

constexpr std::size_t kTraceDatagramMax = 400;

// The bytes to write, the terminating zero included.
std::string MakeTraceDatagram(std::int32_t tickCount, const std::string& text);

}  // namespace qx
