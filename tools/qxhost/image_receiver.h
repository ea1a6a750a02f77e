#pragma once
// The reference host taking images: answers each image message (codes 21 and 24) by the
// current policy, stores the TIFF data of every accepted image as DIR\image_NNNN.tif, and
// confirms it with ImageStored (code 22, the image ID) from the host window, at once or later.
// Its timers run on a message-only window of the host's thread, so confirmations go out while
// the script waits or pumps.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "common/win/window.h"
#include "tools/qxhost/host_session.h"
#include "tools/qxhost/image_intake.h"

namespace qx::host {

class ImageReceiver : private win::Window {
 public:
  // `folder` may be empty: images are then checked and confirmed but not stored.
  ImageReceiver(HostSession& session, std::string folder, AckPolicy policy);
  ~ImageReceiver();
  ImageReceiver(const ImageReceiver&) = delete;
  ImageReceiver& operator=(const ImageReceiver&) = delete;

  void SetPolicy(AckPolicy policy) { policy_ = policy; }
  // Called for each ImageStored sent: code, payload size, SendMessage's answer.
  void OnSent(std::function<void(std::int32_t, DWORD, LRESULT)> f) { onSent_ = std::move(f); }

 private:
  // The late confirmations' timers tick on a message-only window of its own.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT Take(Received& r);
  bool Store(const Received& r, const ImageIntake& intake, std::string& path);
  void Confirm(UINT_PTR timer);

  HostSession& session_;
  std::string folder_;
  AckPolicy policy_;
  UINT_PTR nextTimer_ = 1;
  std::map<UINT_PTR, std::int32_t> pending_;  // timer -> ID to confirm
  std::function<void(std::int32_t, DWORD, LRESULT)> onSent_;
};

}  // namespace qx::host
