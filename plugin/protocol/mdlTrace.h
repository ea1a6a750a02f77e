#pragma once
// mdlTrace: the trace channel, one short diagnostic line per mailslot datagram. Fire and
// forget: it never blocks, never reports an error to its caller, and goes silent after the
// first failed write. The channel's state is process-wide.
#include <string>

namespace qx {

// The mailslot's path below the "\\*\mailslot\" (writer) or "\\.\mailslot\" (reader) prefix.
constexpr const char* kTraceMailslotPath = "Quendri.x2\\Xray.Ifc\\Plugin.Trc";

bool OpenTrace(bool asReader);
void WriteTrace(const std::string& text);
void CloseTrace();

// The reading end's handle, for a viewer that opened the channel as reader; 0 otherwise.
void* TraceReaderHandle();

}  // namespace qx
