#include "tools/qxhost/image_receiver.h"

#include "common/win/handles.h"
#include "plugin/protocol/protocol_types.h"

namespace qx::host {

namespace {

constexpr const char* kClassName = "QxReferenceHostImages";
constexpr std::uint32_t kWrongIdOffset = 1000;
constexpr int kMaxNameAttempts = 9999;

}  // namespace

ImageReceiver::ImageReceiver(HostSession& session, std::string folder, AckPolicy policy)
    : session_(session), folder_(std::move(folder)), policy_(policy) {
  Create({kClassName}, "", 0, 0, {0, 0, 0, 0, HWND_MESSAGE});
  session_.OnCopyData([this](Received& r) { return Take(r); });
}

ImageReceiver::~ImageReceiver() {
  session_.OnCopyData(nullptr);
  Destroy();
}

LRESULT ImageReceiver::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER) {
    Confirm(static_cast<UINT_PTR>(wParam));
    return 0;
  }
  return Window::HandleMessage(msg, wParam, lParam);
}

LRESULT ImageReceiver::Take(Received& r) {
  if (r.Code != cmd::ImageCaptured && r.Code != cmd::ImageCapturedEx) return 1;
  const ImageIntake intake = CheckImageMessage(r.Code, r.Bytes);
  auto answer = [&r](LRESULT a) {
    r.Record.Fields["answer"] = std::to_string(a);
    return a;
  };
  if (!intake.Accepted) return answer(0);  // the record carries the reason
  if (const std::string bad = CheckImageContent(r.Code, r.Bytes, intake); !bad.empty()) {
    r.Record.Fields["refused"] = bad;
    return answer(0);
  }
  if (policy_.Mode == AckMode::AnswerZero) return answer(0);

  std::string path;
  if (intake.MemoryForm && !folder_.empty()) {
    if (!Store(r, intake, path)) {
      r.Record.Fields["stored"] = "failed: error " + std::to_string(GetLastError());
      return answer(0);  // a host that could not keep the image does not take it
    }
    r.Record.Fields["stored"] = path;
  }
  if (policy_.Mode != AckMode::Never && Handle()) {
    // Computed unsigned: an ImageID near the top of the range wraps instead of overflowing.
    const std::uint32_t received = static_cast<std::uint32_t>(intake.ImageID);
    const auto id = static_cast<std::int32_t>(policy_.Mode == AckMode::WrongId ? received + kWrongIdOffset : received);
    const UINT_PTR timer = nextTimer_++;
    pending_[timer] = id;
    // Even "at once" goes out after this message returns: the plug-in is still inside its send.
    SetTimer(Handle(), timer, policy_.Mode == AckMode::Late ? policy_.DelayMs : USER_TIMER_MINIMUM, nullptr);
  }
  return answer(1);
}

bool ImageReceiver::Store(const Received& r, const ImageIntake& intake, std::string& path) {
  std::string folder = folder_;
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  // An image stored by an earlier run keeps its file: the new one takes the next free name.
  win::UniqueHandle file;
  for (int attempt = 1; attempt <= kMaxNameAttempts && !file; ++attempt) {
    path = folder + ImageFileName(intake.ImageID, attempt);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    file.Reset(h);
    if (!file && error != ERROR_FILE_EXISTS) return false;
  }
  if (!file) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file.Get(), r.Bytes.data() + intake.DataOffset, static_cast<DWORD>(intake.DataSize),
                            &written, nullptr) &&
                  written == intake.DataSize;
  file.Reset();
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

void ImageReceiver::Confirm(UINT_PTR timer) {
  KillTimer(Handle(), timer);
  auto it = pending_.find(timer);
  if (it == pending_.end()) return;
  // The confirmation never overtakes the answer to the image: while that answer is held, the
  // plug-in is still inside its send.
  if (session_.Holding()) {
    SetTimer(Handle(), timer, USER_TIMER_MINIMUM, nullptr);
    return;
  }
  const std::uint32_t id = static_cast<std::uint32_t>(it->second);
  pending_.erase(it);
  const LRESULT result = session_.Send4(cmd::ImageStored, id);
  if (onSent_) onSent_(cmd::ImageStored, 4, result);
}

}  // namespace qx::host
