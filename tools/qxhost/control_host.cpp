/*
 * Runs the control window that the host link talks to. A registered window message whose wParam
 * names the link's window is answered with the model's identification record. Each WM_COPYDATA
 * request is logged, handed to the model, and the answer goes back as WM_COPYDATA to the window
 * named in wParam. Code kControlEchoCode skips both the model and the log and returns the bytes
 * unchanged. The model's misbehaviour mode decides whether an answer is sent normally, never, with
 * code 1999 or later from late_ when the timer fires, or whether the window closes instead.
 */
#include "tools/qxhost/control_host.h"

namespace qx::host {

namespace {

constexpr UINT_PTR kLateTimer = 1;
constexpr UINT kSendLimitMs = 5000;

}  // namespace

ControlHost::ControlHost(ControlModel& model, std::FILE* log) : model_(model), log_(log) {
  // RegisterWindowMessageA returns 0 on failure, which is why HandleMessage tests controlMessage_
  // != 0 before comparing; otherwise message 0 would be taken for the control message.
  controlMessage_ = RegisterWindowMessageA("QuendrixControlInterface0");
  // Class name and title come from the model, so discovery by class and title finds this window;
  // the brush uses the COLOR_ value + 1 convention for system colours.
  Create({model_.ClassName().c_str(), reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1)}, model_.Title().c_str(),
         WS_OVERLAPPEDWINDOW, 0, {10, 10, 400, 300, nullptr});
}

int ControlHost::Run() {
  MSG msg;
  // The loop ends when the window is gone and Handle() is null, when WM_QUIT from the WM_DESTROY
  // branch arrives, or when GetMessageA fails with -1.
  while (Handle() && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

LRESULT ControlHost::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (controlMessage_ != 0 && msg == controlMessage_) {
    HWND link = reinterpret_cast<HWND>(wp);
    if (log_) std::fprintf(log_, "NOTIFY link=%p\n", static_cast<void*>(link)), std::fflush(log_);
    if (IsWindow(link)) {
      // The identification carries this window's handle cut to 32 bits.
      Send(link, model_.Identification(static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(Handle()))));
    }
    return 0;
  }
  switch (msg) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      // The sender's window arrives in wParam and is the reply target; TRUE tells the sender the
      // data was taken, even when no answer follows.
      if (cds) OnRequest(reinterpret_cast<HWND>(wp), *cds);
      return TRUE;
    }
    case WM_TIMER:
      if (wp == kLateTimer) {
        KillTimer(Handle(), kLateTimer);
        std::vector<Pending> due;
        // Swapping the queue out first means an answer queued while a Send below is waiting goes
        // into a fresh late_ for the next timer, and the loop never walks a vector that grows
        // under it.
        due.swap(late_);
        for (const auto& p : due) Send(p.To, p.What);
      }
      return 0;
    // Ends Run's message loop once the window is destroyed.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return Window::HandleMessage(msg, wp, lp);
  }
}

void ControlHost::OnRequest(HWND replyTo, const COPYDATASTRUCT& cds) {
  const auto* data = static_cast<const unsigned char*>(cds.lpData);
  // A null lpData counts as zero bytes, whatever cbData says.
  const std::size_t length = data ? cds.cbData : 0;
  const auto code = static_cast<std::uint32_t>(cds.dwData);
  if (code == kControlEchoCode) {
    // The bare echo the link's benchmark measures against: no model, no log.
    Send(replyTo, Answer{code, std::vector<unsigned char>(data, data + length)});
    return;
  }
  if (log_) std::fprintf(log_, "%s\n", model_.Describe(code, data, length).c_str()), std::fflush(log_);
  auto answer = model_.Handle(code, data, length);
  // When the model gives no answer, nothing is sent in any mode, and the Close mode does not close
  // the window.
  if (!answer) return;
  switch (model_.Mode()) {
    case Misbehaviour::None: Send(replyTo, *answer); break;
    case Misbehaviour::Silent: break;
    case Misbehaviour::WrongCode:
      answer->Code = 1999;
      Send(replyTo, *answer);
      break;
    case Misbehaviour::Late:
      // Each late answer keeps its own target. SetTimer with the same id restarts the one timer,
      // so the delay counts from the latest late request and every queued answer goes out
      // together.
      late_.push_back(Pending{replyTo, std::move(*answer)});
      SetTimer(Handle(), kLateTimer, model_.LateMs(), nullptr);
      break;
    case Misbehaviour::Close:
      // The host goes away while the caller waits for its answer.
      PostMessageA(Handle(), WM_CLOSE, 0, 0);
      break;
  }
}

void ControlHost::Send(HWND to, const Answer& a) {
  // A target that is no longer a window gets nothing.
  if (!IsWindow(to)) return;
  COPYDATASTRUCT cds{};
  cds.dwData = a.Code;
  cds.cbData = static_cast<DWORD>(a.Bytes.size());
  cds.lpData = const_cast<unsigned char*>(a.Bytes.data());
  DWORD_PTR result = 0;
  // kSendLimitMs caps how long a link that does not answer can hold the host: at most 5000 ms per
  // answer.
  SendMessageTimeoutA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()), reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                      kSendLimitMs, &result);
  // The SENT line follows each send attempt to a live window, whatever SendMessageTimeoutA
  // returned.
  if (log_)
    std::fprintf(log_, "SENT code=%u size=%u\n", a.Code, static_cast<unsigned>(a.Bytes.size())), std::fflush(log_);
}

}  // namespace qx::host
