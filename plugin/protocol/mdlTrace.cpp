/*
 * Opens and runs the process-wide trace channel over a mailslot. OpenTrace either creates the
 * mailslot as the reading end or opens it as a writer, trying the domain-wide name first and the
 * local name second. It then gives the channel a write function that holds its own share of the
 * handle. WriteTrace stamps each line with the tick count. CloseTrace resets the channel, the
 * handle and the role, so OpenTrace can succeed again afterwards.
 */
#include "plugin/protocol/mdlTrace.h"

#include <windows.h>

#include <memory>

#include "common/win/handles.h"
#include "plugin/protocol/trace_channel.h"

namespace qx {

namespace {

// The process's channel and the mailslot handle its writer uses.
struct MailslotTrace {
  TraceChannel channel;
  std::shared_ptr<win::UniqueHandle> slot;
  bool reader = false;
};

MailslotTrace& Trace() {
  // Built on first use and shared by every call in the process.
  static MailslotTrace trace;
  return trace;
}

HANDLE OpenWriter(const char* prefix) {
  char name[512] = {};
  // lstrcpynA truncates to the 512-byte buffer.
  lstrcpynA(name, prefix, sizeof name);
  lstrcatA(name, kTraceMailslotPath);
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool OpenTrace(bool asReader) {
  MailslotTrace& t = Trace();
  // A second open fails without touching the channel that is already open.
  if (t.channel.IsOpen()) return false;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (asReader) {
    char name[512] = "\\\\.\\mailslot\\";
    lstrcatA(name, kTraceMailslotPath);
    // Messages are limited to 400 bytes, and the read timeout of 0 makes reads return at once
    // instead of waiting.
    h = CreateMailslotA(name, 400, 0, nullptr);
  } else {
    h = OpenWriter("\\\\*\\mailslot\\");
    // Machines without domain mailslots (Wine among them) refuse the domain-wide name; the local
    // name still reaches a viewer on this machine.
    if (h == INVALID_HANDLE_VALUE) h = OpenWriter("\\\\.\\mailslot\\");
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    t.channel.OpenFailed();
    // Only a reader reports the failure to the user; a writer fails silently, in keeping with the
    // fire-and-forget channel.
    if (asReader) {
      const std::string text = "Error: Can't open mailslot.\r\n(Win32 errcode:" + std::to_string(error) + ")";
      MessageBoxA(nullptr, text.c_str(), "Trace", MB_OK | MB_ICONEXCLAMATION);
    }
    return false;
  }
  t.slot = std::make_shared<win::UniqueHandle>(h);
  t.reader = asReader;
  // The lambda holds a copy of the shared pointer, so the handle stays open for as long as the
  // channel keeps the write function.
  auto slot = t.slot;
  t.channel.Open([slot, asReader](const std::string& datagram) {
    if (asReader) return true;  // a reader writes nothing
    DWORD written = 0;
    return WriteFile(slot->Get(), datagram.data(), static_cast<DWORD>(datagram.size()), &written, nullptr) != FALSE;
  });
  return true;
}

void WriteTrace(const std::string& text) {
  MailslotTrace& t = Trace();
  if (t.reader) return;
  // The tick count is cast to a signed 32-bit value, so it turns negative after about 24.8 days of
  // uptime.
  t.channel.Write(static_cast<std::int32_t>(GetTickCount()), text);
}

void CloseTrace() {
  MailslotTrace& t = Trace();
  // The channel is closed before the handle is released.
  t.channel.Close();
  t.slot.reset();
  t.reader = false;
}

void* TraceReaderHandle() {
  const MailslotTrace& t = Trace();
  // Returns null when the channel is closed, was opened as a writer, or has no handle.
  return t.channel.IsOpen() && t.reader && t.slot ? t.slot->Get() : nullptr;
}

}  // namespace qx
