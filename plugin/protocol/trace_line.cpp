/*
 * For tick 42 and text "x" the datagram is "[42]x" plus one zero byte, 6 bytes.
 */
#include "plugin/protocol/trace_line.h"

namespace qx {

std::string MakeTraceDatagram(std::int32_t tickCount, const std::string& text) {
  std::string line = "[" + std::to_string(tickCount) + "]" + text;
  if (line.size() >= kTraceDatagramMax) line.resize(kTraceDatagramMax - 1);
  line.push_back('\0');
  return line;
}

}  // namespace qx
