/*
 * Wraps a writer function with open and failed flags; Write formats one datagram and passes it on
 * only while open and not failed, and a false return from the writer silences the channel until
 * Close.
 */
#include "plugin/protocol/trace_channel.h"

#include <utility>

#include "plugin/protocol/trace_line.h"

namespace qx {

bool TraceChannel::Open(Writer writer) {
  // A second Open keeps the current writer, so Close must come first.
  if (open_) return false;
  writer_ = std::move(writer);
  open_ = true;
  failed_ = false;
  return true;
}

void TraceChannel::OpenFailed() {
  writer_ = nullptr;
  open_ = false;
  failed_ = true;
}

void TraceChannel::Write(std::int32_t tickCount, const std::string& text) {
  try {
    if (failed_ || !open_ || !writer_) return;
    if (!writer_(MakeTraceDatagram(tickCount, text))) failed_ = true;
  } catch (...) {
    // Tracing never reports a failure to its caller.
  }
}

void TraceChannel::Close() {
  writer_ = nullptr;
  failed_ = false;
  open_ = false;
}

}  // namespace qx
