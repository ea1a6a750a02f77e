#pragma once
// The hidden link window of an Appl object, caption "QXLink debug window". The host sends its
// replies here; each WM_COPYDATA is handed to the owner on this thread and answered with 0.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qx::link {

class LinkWindow {
 public:
  using ReplyHandler = std::function<void(std::uint32_t code, const void* data, std::size_t length)>;

  explicit LinkWindow(ReplyHandler onReply);
  ~LinkWindow();
  LinkWindow(const LinkWindow&) = delete;
  LinkWindow& operator=(const LinkWindow&) = delete;

  bool Loaded() const { return window_ != nullptr; }
  HWND Handle() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

  ReplyHandler onReply_;
  HWND window_ = nullptr;
};

// Delivers every message waiting for this thread; a WM_QUIT found on the way is posted again so
// the caller's own loop still sees it.
void PumpMessages();

}  // namespace qx::link
