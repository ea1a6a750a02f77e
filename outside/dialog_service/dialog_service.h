#pragma once
// DialogService: what the plug-in asks of its window and timed-message helper. Every window
// hands itself to PrepareWindow as it loads; TimedMessage shows a text with a caption, owned by
// the given window, that goes away after its display time. Both are called on the user-interface
// thread; TimedMessage returns at once and the message lives on in that thread's message loop.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qx::dialog {

class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void PrepareWindow(HWND window) = 0;
  // `style` 1 is the plain information message; other styles are shown the same way. `owner`
  // is passed in and out and left as it is.
  virtual void TimedMessage(const std::string& text, const std::string& caption, std::int32_t style, HWND& owner,
                            std::uint32_t displayMs) = 0;
};

// The helper for windows of `instance`. Timed messages still open when it is destroyed close.
std::unique_ptr<DialogService> CreateDialogService(HINSTANCE instance);

// The window class of a timed message, so that tests can find one.
inline constexpr const char* kTimedMessageClass = "QxTimedMessage";

}  // namespace qx::dialog
