#pragma once
// The reference host's control window: found by the host link's discovery through its class and
// title, it answers the registered control message with its identification and every request
// record with the answer of the model, or misbehaves as the model says.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/win/window.h"
#include "tools/qxhost/control_model.h"

namespace qx::host {

// A request code outside the control channel that the host sends straight back, bytes and all.
inline constexpr std::uint32_t kControlEchoCode = 9999;

class ControlHost : public win::Window {
 public:
  // `log` receives one line per request; may be null.
  ControlHost(ControlModel& model, std::FILE* log);

  bool Ok() const { return Handle() != nullptr; }
  // Runs until the window is closed.
  int Run();

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnRequest(HWND replyTo, const COPYDATASTRUCT& cds);
  void Send(HWND to, const Answer& a);

  struct Pending {
    HWND To;
    Answer What;
  };

  ControlModel& model_;
  std::FILE* log_;
  UINT controlMessage_ = 0;
  std::vector<Pending> late_;
};

}  // namespace qx::host
