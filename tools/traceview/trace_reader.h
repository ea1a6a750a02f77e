#pragma once
// The reading end of the plug-in's trace mailslot, for the trace viewer and for tests.
#include <windows.h>

#include <optional>
#include <string>

#include "common/win/handles.h"

namespace qx {

class TraceReader {
 public:
  // Creates the local mailslot; Ok() is false when another reader already has it.
  TraceReader();
  bool Ok() const { return static_cast<bool>(slot_); }
  DWORD Error() const { return error_; }

  // The next waiting line without its zero byte, or nothing when none is waiting.
  std::optional<std::string> TryRead();

 private:
  win::UniqueHandle slot_;
  DWORD error_ = 0;
};

}  // namespace qx
