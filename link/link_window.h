#pragma once
// The hidden link window of an Appl object, caption "QXLink debug window". The host sends its
// replies here; each WM_COPYDATA is handed to the owner on this thread and answered with 0.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/win/window.h"

namespace qx::link {

class LinkWindow : public win::Window {
 public:
  using ReplyHandler = std::function<void(std::uint32_t code, const void* data, std::size_t length)>;

  explicit LinkWindow(ReplyHandler onReply);

  bool Loaded() const { return Handle() != nullptr; }

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

  ReplyHandler onReply_;
};

// Delivers every message waiting for this thread; a WM_QUIT found on the way is posted again so
// the caller's own loop still sees it.
void PumpMessages();

}  // namespace qx::link
