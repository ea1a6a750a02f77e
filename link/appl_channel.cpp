// Appl's connection to the host: construction and destruction, the host's data, discovery,
// InitApplication, launching the host, sending a request and waiting for its reply, Reconnect,
// the checks every operation runs first, and the host window's state.
#include "link/appl.h"

#include <algorithm>

#include "common/win/com_handles.h"
#include "link/link_results.h"
#include "link/link_rules.h"
#include "link/operation_failures.h"
#include "link/wait_limits.h"

namespace qx::link {

namespace {

// Passing this text as appVersion to InitApplication runs a single discovery round and never
// starts the host; Reconnect relies on this.
const char kNoLaunch[] = "NoLaunch";
// The first host version with sessions of logged-in users.
const char kFirstVersionWithSessions[] = "3.1.1199";

// Host records carry window handles as 32-bit values; this widens one back to a handle.
HWND ToWindow(std::uint32_t v) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(v)); }

}  // namespace

// services_ is initialised before state_, and both before Open runs, because Open reads the host
// data through services_ into state_.
Appl::Appl(const ApplServices& services) : services_(services), state_(ThreadLinkState()) { Open(); }

Appl::~Appl() { Close(); }

void Appl::Open() {
  // Registering the same name returns the same message number in every process, so a host window
  // recognises the discovery notification TestWindow sends.
  state_.ControlMessage = RegisterWindowMessageA("QuendrixControlInterface0");
  // The link window must exist before GetComputerOrClientName, because the text-output timer is
  // created on its handle.
  window_ = std::make_unique<LinkWindow>(
      [this](std::uint32_t code, const void* data, std::size_t length) { OnReply(code, data, length); });
  GetComputerOrClientName();
}

// The pending lines are written before the timer is dropped, so none are lost. The parent is given
// back while the host is still known, and only then is the host forgotten.
void Appl::Close() {
  if (!pending_.empty()) FlushTextOut();
  linkTimer_.reset();
  GiveBackParent();
  window_.reset();
  state_.ForgetHost();
}

// Every reply goes to the store. An identification is stored, and connects the host, only when it
// parses and names a window of a process this object's discovery asked.
void Appl::OnReply(std::uint32_t code, const void* data, std::size_t length) {
  if (code == kIdentify) {
    // Only an answer to this object's own discovery may name the window every later record,
    // passwords included, goes to.
    const std::optional<Identification> id = ReadIdentification(data, length);
    // A rejected identification leaves the reply code untouched, so a waiting round still sees no
    // answer.
    if (!id || !AnswersDiscovery(ToWindow(id->Window))) return;
    replies_.Accept(code, data, length);
    state_.Connect(ToWindow(id->Window), id->Version);
    return;
  }
  replies_.Accept(code, data, length);
}

bool Appl::AnswersDiscovery(HWND window) const {
  DWORD process = 0;
  // Outside a discovery round every identification is refused, whatever process it names.
  if (!discovering_ || !IsWindow(window) || !GetWindowThreadProcessId(window, &process)) return false;
  return std::find(askedProcesses_.begin(), askedProcesses_.end(), process) != askedProcesses_.end();
}

void Appl::GetComputerOrClientName() {
  HostInfo info;
  std::string error;
  // When the provider is missing, the names, the text folder and the timer keep their previous
  // values. After a failure the error is reported and the fields are still filled from whatever
  // info holds.
  switch (services_.Host->Get(info, error)) {
    case HostInfoSource::Result::ProviderMissing: state_.ProviderMissing = true; return;
    case HostInfoSource::Result::Failed:
      services_.Notify->Inform("QXLink.GetComputerOrClientName ERROR: " + error);
      break;
    case HostInfoSource::Result::Ok: state_.ProviderMissing = false; break;
  }
  state_.Company = info.Company;
  state_.AppName = info.AppName;
  state_.Executable = LaunchableExecutable(info.Executable);
  // For example, Major 3, Minor 1 and Revision 1199 give "3.1.1199".
  state_.HostVersion =
      std::to_string(info.Major) + "." + std::to_string(info.Minor) + "." + std::to_string(info.Revision);
  state_.HostKey = "Software\\" + info.Company + "\\" + info.AppName;

  MachineInfo& m = *services_.Machine;
  computerName_ = m.ComputerName();
  workstation_ = computerName_;
  // The client name replaces the computer name only when the setting is exactly "1" and the
  // trimmed variable is not empty.
  if (m.MachineSetting(state_.HostKey, "Preferrences", "WSNameFromClientname") == "1") {
    const std::string client = Trim(m.Environment("clientname"));
    if (!client.empty()) workstation_ = client;
  }
  textFolder_ = Trim(m.MachineSetting(state_.HostKey, "QXLink", "QXLinkTXTOUT"));
  const std::string exceptions = m.MachineSetting(state_.HostKey, "QXLink", "TxtOutExceptions");
  // A workstation named in the exceptions list gets no text output, even when a folder is set.
  if (ListNamesWorkstation(exceptions, workstation_)) textFolder_.clear();
  // The old timer is dropped first, so running this again never leaves two timers flushing.
  linkTimer_.reset();
  if (!textFolder_.empty()) {
    textFolder_ = WithBackslash(textFolder_);
    // The per-workstation subfolder is created here; the result is ignored, so an existing folder
    // is not an error.
    CreateDirectoryA((textFolder_ + workstation_).c_str(), nullptr);
    linkTimer_ = std::make_unique<CTimer>(window_ ? window_->Handle() : nullptr, [this] {
      // The owner may go when the hold ends: nothing of this object is touched after it.
      win::ComPtr<IUnknown> hold = win::AddReference(services_.Owner);
      FlushTextOut();
    });
    // Pending lines are written every 250 ms while text output is on.
    linkTimer_->SetInterval(250);
    linkTimer_->SetEnabled(true);
  }
}

// A host window that has vanished is forgotten here, so the next HostChecks reconnects instead of
// sending to a dead handle.
bool Appl::HostAlive() {
  if (state_.HostWindow && IsWindow(state_.HostWindow)) return true;
  state_.ForgetHost();
  return false;
}

Appl::WaitEnd Appl::Wait(std::uint32_t limitMs, bool checkHost, bool flag) {
  struct WaitingScope {
    bool& Flag;
    const bool Before;
    explicit WaitingScope(bool& f) : Flag(f), Before(f) { Flag = true; }
    ~WaitingScope() { Flag = Before; }
  } waiting(waiting_);
  Clock& clock = *services_.Time;
  const std::uint64_t deadline = clock.NowMs() + limitMs;
  for (;;) {
    PumpMessages();
    // The reply is checked before the deadline, so a reply that arrived during the last pump wins
    // even at a limit of 0. With a limit of 0 the loop pumps once and then reports Timeout.
    if (flag ? replies_.ReplyFlag() : replies_.ReplyCode() != 0) return WaitEnd::Done;
    if (checkHost && !HostAlive()) return WaitEnd::HostGone;
    if (clock.NowMs() >= deadline) return WaitEnd::Timeout;
    clock.Pause();
  }
}

// Returns false without sending when there is no link window or no known host. SendMessageTimeoutA
// returns zero both on a time-out and for a hung host.
bool Appl::Send(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs) {
  if (!window_ || !window_->Handle() || !state_.HostWindow) return false;
  COPYDATASTRUCT cds{};
  cds.dwData = code;
  cds.cbData = static_cast<DWORD>(length);
  cds.lpData = length ? const_cast<void*>(data) : nullptr;
  DWORD_PTR result = 0;
  // A hung host must not hold the caller past the operation's limit.
  return SendMessageTimeoutA(state_.HostWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(window_->Handle()),
                             reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL | SMTO_ABORTIFHUNG, limitMs, &result) != 0;
}

std::int32_t Appl::Exchange(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs,
                            ReplyRule rule) {
  switch (Request(code, data, length, limitMs)) {
    case WaitEnd::HostGone: return kNoHost;
    case WaitEnd::Timeout: return rule.Timeout;
    case WaitEnd::Done: break;
  }
  // A reply with the same code but fewer bytes than rule.Needs counts as a wrong reply, just as a
  // reply with another code does.
  return replies_.ReplyCode() == code && replies_.ReplyLength() >= rule.Needs ? kSuccess : rule.WrongReply;
}

Appl::WaitEnd Appl::Request(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs) {
  // The code is cleared before sending, so a code left from an earlier exchange cannot end this
  // wait early.
  replies_.ClearReplyCode();
  const std::uint64_t start = services_.Time->NowMs();
  Send(code, data, length, limitMs);
  const std::uint64_t spent = services_.Time->NowMs() - start;
  // The time spent sending is taken off the limit: with a 5000 ms limit and a 1200 ms send, the
  // wait gets 3800 ms. A send that used the whole limit leaves a wait of 0, which still pumps
  // once.
  return Wait(spent >= limitMs ? 0 : static_cast<std::uint32_t>(limitMs - spent), true, false);
}

// ---- discovery, launch, checks ----

void Appl::TestWindow(HWND w, const char* className, const std::string& titlePrefix) {
  char cls[1024] = {};
  // Class names must match exactly; titles are only compared by prefix.
  if (GetClassNameA(w, cls, sizeof cls) <= 0 || std::string(cls) != className) return;
  char title[1024] = {};
  DWORD_PTR got = 0;
  std::string text;
  // The title is read with a one-second time-out, so a hung window cannot stall discovery.
  if (SendMessageTimeoutA(w, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG, 1000, &got) &&
      static_cast<LRESULT>(got) > 0) {
    title[sizeof title - 1] = 0;
    text = title;
  }
  // An empty or unreadable title matches only an empty prefix.
  if (text.compare(0, titlePrefix.size(), titlePrefix) == 0) {
    DWORD process = 0;
    if (GetWindowThreadProcessId(w, &process) &&
        std::find(askedProcesses_.begin(), askedProcesses_.end(), process) == askedProcesses_.end()) {
      // Each process is recorded once; AnswersDiscovery later accepts identifications only from
      // these processes.
      askedProcesses_.push_back(process);
    }
    // The notification is queued without waiting, and its wParam carries the link window the host
    // should answer.
    SendNotifyMessageA(w, state_.ControlMessage, reinterpret_cast<WPARAM>(window_->Handle()), 0);
  }
}

namespace {

// Carries this object and the search criteria through the enumeration callbacks' LPARAM. Test is a
// captureless lambda made inside Discover, so it can reach private TestWindow.
struct DiscoverySearch {
  Appl* Self;
  const char* Class;
  const std::string* Prefix;
  void (*Test)(Appl*, HWND, const char*, const std::string&);
};

BOOL CALLBACK DiscoverChild(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<DiscoverySearch*>(lp);
  s->Test(s->Self, w, s->Class, *s->Prefix);
  return TRUE;
}

// Each top-level window is tested and then all of its children; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK DiscoverTop(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<DiscoverySearch*>(lp);
  s->Test(s->Self, w, s->Class, *s->Prefix);
  EnumChildWindows(w, &DiscoverChild, lp);
  return TRUE;
}

}  // namespace

void Appl::Discover(const char* className, const std::string& titlePrefix) {
  DiscoverySearch search{this, className, &titlePrefix,
                         [](Appl* self, HWND w, const char* c, const std::string& p) { self->TestWindow(w, c, p); }};
  EnumWindows(&DiscoverTop, reinterpret_cast<LPARAM>(&search));
}

bool Appl::LaunchExe() {
  // With no executable nothing is started, and stub mode is set so that InitApplication answers as
  // the stub.
  if (state_.Executable.empty()) {
    state_.StubMode = true;
    return false;
  }
  std::string error;
  const std::string commandLine = "\"" + state_.Executable + "\" /NOFP /NOLOGIN";
  if (services_.Launch->Launch(commandLine, error)) {
    state_.StubMode = false;
    return true;
  }
  // A failed launch with no error text is not reported, and stub mode is left as it was.
  if (!error.empty()) services_.Notify->Inform("QXLink.Appl.LaunchExe error: " + error + "\r\n" + state_.Executable);
  return false;
}

std::int32_t Appl::InitApplication(std::string& appName, std::string& appVersion) {
  appName.clear();
  // In text-output mode the call is recorded and answered from the host data read at open, without
  // contacting any host.
  if (state_.ProviderMissing) return kInitProviderMissing;
  const bool noLaunch = appVersion == kNoLaunch;
  if (ToFile()) {
    TextOut(TextOutLine("InitApplication", {appName, appVersion}));
    appName = state_.AppName;
    appVersion = state_.HostVersion;
    return kInitConnected;
  }
  Clock& clock = *services_.Time;
  const std::uint64_t start = clock.NowMs();
  const std::uint64_t overall = noLaunch ? kNoLaunchOverallMs : kOverallMs;
  const std::uint32_t round = noLaunch ? kNoLaunchRoundMs : kRoundMs;
  std::string prefix = state_.AppName;
  // The title prefix is AppName without its last character; for example, "ABCD" gives "ABC".
  if (!prefix.empty()) prefix.pop_back();
  std::int32_t result = kInitNoAnswer;
  bool launched = false;
  askedProcesses_.clear();
  // Rounds repeat until a name arrives or the overall limit passes; with noLaunch, the break below
  // stops the loop after one round.
  while (appName.empty() && clock.NowMs() - start < overall) {
    PumpMessages();
    if (!window_ || !window_->Handle()) return kInitNoLinkHandle;
    if (!state_.ControlMessage) return kInitNoControlMessage;
    replies_.ClearReplyCode();
    {
      // Identifications are taken only from here to the end of the round's wait.
      struct Discovering {
        bool& Flag;
        explicit Discovering(bool& f) : Flag(f) { Flag = true; }
        ~Discovering() { Flag = false; }
      } discovering(discovering_);
      Discover("ThunderRT6MDIForm", prefix);
      Discover("ThunderMDIForm", prefix);
      // The host is not known yet, so this wait does not check for it and always runs the full
      // round unless a reply comes.
      Wait(round, false, false);
    }
    const std::uint32_t code = replies_.ReplyCode();
    if (code == 0) {
      result = kInitNoAnswer;
    } else if (code == kIdentify) {
      result = kInitConnected;
      appName = replies_.Ident().Name;
      appVersion = replies_.Ident().Version;
      state_.StubMode = false;
    } else {
      result = kInitWrongReply;
    }
    // The host is started at most once, after the first round without a name. Its identification
    // is then looked for in the rounds that follow.
    if (appName.empty() && !launched && !noLaunch) {
      launched = true;
      LaunchExe();
      if (state_.StubMode) {
        appName = "QXStub";
        appVersion = "1.0.0";
        result = kInitConnected;
      }
    }
    if (noLaunch) break;
  }
  if (appName.empty() && result == kInitConnected) result = kInitNoAnswer;  // identified itself without a name
  // An empty name maps to kInitNoAnswer unless the last round saw a wrong reply code.
  return appName.empty() ? (result == kInitWrongReply ? kInitWrongReply : kInitNoAnswer) : result;
}

void Appl::Reconnect() {
  // Start afresh, as a new object would (the host may have been installed or moved meanwhile),
  // then look for a running host without ever starting one.
  Close();
  Open();
  std::string name, version = kNoLaunch;
  // The result is ignored; callers test state_.HostWindow afterwards.
  InitApplication(name, version);
}

std::int32_t Appl::WindowChecks() const {
  if (!window_ || !window_->Loaded()) return kNoLinkWindow;
  if (!window_->Handle()) return kNoLinkHandle;
  if (!state_.ControlMessage) return kNoControlMessage;
  return kSuccess;
}

// Throws when NewerVersionAvailable gives no value for the connected version.
bool Appl::HostHasSessions() const {
  const std::optional<bool> newer = NewerVersionAvailable(state_.ConnectedVersion, kFirstVersionWithSessions);
  if (!newer) {
    throw LinkError(kSubscriptOutOfRange,
                    "Subscript out of range: the host version \"" + state_.ConnectedVersion + "\" has not three parts");
  }
  return *newer;
}

// Checks run in this order: reconnect if no host is known, host alive, a logged-in session if
// asked, a non-empty patient id when one is given, then the link window. For example, an empty
// patient id yields kMissingArgument only after the host and session checks pass.
std::int32_t Appl::HostChecks(bool sessionCheck, const std::string* patientId) {
  if (!state_.HostWindow) {
    Reconnect();
    if (!state_.HostWindow) return kNoHost;
  }
  if (!HostAlive()) return kNoHost;
  if (sessionCheck) {
    // A session that cannot be told counts as nobody logged in.
    SessionData session;
    try {
      // GetSessionInfo throws LinkError when the host version cannot be read.
      GetSessionInfo(session);
    } catch (const LinkError&) {
      return kNotLoggedIn;
    }
    if (!session.IsLoggedIn) return kNotLoggedIn;
  }
  if (patientId && patientId->empty()) return kMissingArgument;
  return WindowChecks();
}

bool Appl::ForceFore(HWND w) {
  if (!IsWindow(w)) return false;
  HWND fore = GetForegroundWindow();
  if (fore == w) return true;
  const DWORD mine = GetWindowThreadProcessId(w, nullptr);
  const DWORD theirs = fore ? GetWindowThreadProcessId(fore, nullptr) : 0;
  bool ok;
  // Attaching to the foreground window's input queue lets SetForegroundWindow succeed from another
  // thread; the threads are detached again right after.
  if (theirs && theirs != mine && AttachThreadInput(theirs, mine, TRUE)) {
    ok = SetForegroundWindow(w) != 0;
    AttachThreadInput(theirs, mine, FALSE);
  } else {
    ok = SetForegroundWindow(w) != 0;
  }
  // A minimised window is restored, any other is shown, whether or not the foreground change
  // succeeded.
  ShowWindowAsync(w, IsIconic(w) ? SW_RESTORE : SW_SHOW);
  return ok;
}

void Appl::GiveBackParent() {
  // The saved parent goes back only if this object reparented a host window that still exists; the
  // flags are cleared in every case.
  if (state_.Reparented && state_.HostWindow && IsWindow(state_.HostWindow)) {
    SetParent(state_.HostWindow, state_.SavedParent);
  }
  state_.Reparented = false;
  state_.SavedParent = nullptr;
}

// ---- control operations ----

namespace {

void SetCaption(HWND w, bool on) {
  LONG style = GetWindowLongA(w, GWL_STYLE);
  const LONG wanted = on ? (style | WS_CAPTION) : (style & ~WS_CAPTION);
  if (wanted == style) return;
  const bool visible = IsWindowVisible(w) != 0;
  // The window is hidden while its style changes, and SWP_FRAMECHANGED makes the new frame take
  // effect.
  if (visible) ShowWindow(w, SW_HIDE);
  SetWindowLongA(w, GWL_STYLE, wanted);
  if (visible) ShowWindow(w, SW_SHOW);
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

}  // namespace

std::int32_t Appl::SetWindowState(std::int32_t iState, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height, std::int32_t parent) {
  if (ToFile()) {
    TextOut(TextOutLine("SetWindowState", {std::to_string(iState), std::to_string(x), std::to_string(y),
                                           std::to_string(width), std::to_string(height), std::to_string(parent)}));
    return kSuccess;
  }
  if (!state_.HostWindow) Reconnect();
  if (!HostAlive()) return kNoHost;
  HWND host = state_.HostWindow;
  // A zero width or height keeps the size, and a zero x or y keeps the position. For example, x 0
  // and y 100 set no move.
  UINT flags = SWP_NOACTIVATE;
  if (height == 0 || width == 0) flags |= SWP_NOSIZE;
  if (y == 0 || x == 0) flags |= SWP_NOMOVE;
  // A parent of -1 gives the host back to its own parent with its caption. A positive parent
  // embeds the host without a caption. A parent of 0 leaves the parenting as it is.
  if (parent == -1) {
    GiveBackParent();
    SetCaption(host, true);
  } else if (parent > 0) {
    HWND newParent = ToWindow(static_cast<std::uint32_t>(parent));
    if (!IsWindow(newParent)) return kNoHost;
    GiveBackParent();
    state_.SavedParent = SetParent(host, newParent);
    state_.Reparented = true;
    SetCaption(host, false);
  }
  if (iState == 0) ShowWindowAsync(host, SW_SHOWNORMAL);
  if (iState == 1) ShowWindowAsync(host, SW_SHOWMINIMIZED);
  if (iState == 2) ShowWindowAsync(host, SW_SHOWMAXIMIZED);
  SetWindowPos(host, HWND_NOTOPMOST, x, y, width, height, flags);
  // State 3 pins the host on top; every other state first clears topmost.
  if (iState == 3) SetWindowPos(host, HWND_TOPMOST, x, y, width, height, flags);
  return kSuccess;
}

std::int32_t Appl::CloseApplication() {
  if (ToFile()) {
    TextOut("CloseApplication ; ");
    return kSuccess;
  }
  // The host is never closed; a loaded link window gives kSuccess, otherwise the host is
  // forgotten.
  if (window_ && window_->Loaded()) return kSuccess;
  state_.ForgetHost();
  return kNoLinkWindow;
}

}  // namespace qx::link
