#include "plugin/protocol/mdlTrace.h"

#include <windows.h>

#include "common/win/handles.h"
#include "plugin/protocol/trace_line.h"

namespace qx {

namespace {

struct TraceChannel {
  win::UniqueHandle slot;
  bool open = false;
  bool failed = false;
  bool reader = false;
};

TraceChannel& Channel() {
  static TraceChannel channel;
  return channel;
}

HANDLE OpenWriter(const char* prefix) {
  char name[512] = {};
  lstrcpynA(name, prefix, sizeof name);
  lstrcatA(name, kTraceMailslotPath);
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool OpenTrace(bool asReader) {
  TraceChannel& ch = Channel();
  if (ch.open) return false;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (asReader) {
    char name[512] = "\\\\.\\mailslot\\";
    lstrcatA(name, kTraceMailslotPath);
    h = CreateMailslotA(name, 400, 0, nullptr);
  } else {
    h = OpenWriter("\\\\*\\mailslot\\");
    // Machines without domain mailslots (Wine among them) refuse the domain-wide name; the local
    // name still reaches a viewer on this machine.
    if (h == INVALID_HANDLE_VALUE) h = OpenWriter("\\\\.\\mailslot\\");
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    ch.open = false;
    ch.failed = true;
    if (asReader) {
      const std::string text = "Error: Can't open mailslot.\r\n(Win32 errcode:" + std::to_string(error) + ")";
      MessageBoxA(nullptr, text.c_str(), "Trace", MB_OK | MB_ICONEXCLAMATION);
    }
    return false;
  }
  ch.slot.Reset(h);
  ch.open = true;
  ch.failed = false;
  ch.reader = asReader;
  return true;
}

void WriteTrace(const std::string& text) {
  try {
    TraceChannel& ch = Channel();
    if (ch.failed || !ch.open || ch.reader) return;
    const std::string datagram = MakeTraceDatagram(static_cast<std::int32_t>(GetTickCount()), text);
    DWORD written = 0;
    if (!WriteFile(ch.slot.Get(), datagram.data(), static_cast<DWORD>(datagram.size()), &written, nullptr))
      ch.failed = true;
  } catch (...) {
    // Tracing never reports a failure to its caller.
  }
}

void CloseTrace() {
  TraceChannel& ch = Channel();
  ch.failed = true;
  ch.slot.Reset();
  ch.failed = false;
  ch.open = false;
  ch.reader = false;
}

void* TraceReaderHandle() {
  const TraceChannel& ch = Channel();
  return ch.open && ch.reader ? ch.slot.Get() : nullptr;
}

}  // namespace qx
