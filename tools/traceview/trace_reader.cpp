/*
 * Owns the server end of the trace mailslot and reads one waiting message per call without
 * blocking. GetMailslotInfo first reports whether a message waits and its length.
 */
#include "tools/traceview/trace_reader.h"

#include <vector>

#include "plugin/protocol/mdlTrace.h"
#include "plugin/protocol/trace_line.h"

namespace qx {

TraceReader::TraceReader() {
  const std::string name = std::string("\\\\.\\mailslot\\") + kTraceMailslotPath;
  slot_.Reset(CreateMailslotA(name.c_str(), kTraceDatagramMax, 0, nullptr));
  // The creation error is kept for Error(), so the viewer can print it.
  if (!slot_) error_ = GetLastError();
}

std::optional<std::string> TraceReader::TryRead() {
  DWORD next = 0, count = 0;
  if (!slot_ || !GetMailslotInfo(slot_.Get(), nullptr, &next, &count, nullptr)) return std::nullopt;
  if (next == MAILSLOT_NO_MESSAGE || count == 0) return std::nullopt;
  // One extra zero byte is allocated beyond the message length.
  std::vector<char> buffer(next + 1, 0);
  DWORD read = 0;
  if (!ReadFile(slot_.Get(), buffer.data(), next, &read, nullptr)) return std::nullopt;
  std::string line(buffer.data(), read);
  const auto zero = line.find('\0');
  // Text after the first zero byte is dropped, including the sender's terminator.
  if (zero != std::string::npos) line.resize(zero);
  return line;
}

}  // namespace qx
