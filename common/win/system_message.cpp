/*
 * Turns a Win32 error or HRESULT into the system's message text, with the trailing line end
 * removed.
 */
#include "common/win/system_message.h"

#include "common/win/handles.h"

namespace qx::win {

std::string SystemMessage(DWORD code) {
  LocalMemory buffer;
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(buffer.Put()), 0, nullptr);
  // FormatMessage allocated the text into `buffer`, which frees it on every return; a count of
  // zero means the system has no text.
  if (n == 0 || !buffer) return {};
  std::string text(static_cast<const char*>(buffer.Get()), n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace qx::win
