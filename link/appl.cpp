/*
 * Drives a host application by exchanging WM_COPYDATA records with the host's main window, or, in
 * the text-output mode tested by ToFile, by queuing one line per call through TextOut. Open
 * registers the control message and creates the link window, whose callback hands every incoming
 * record to replies_; Close undoes this in reverse order. Most operations first reconnect and
 * check the host through HostChecks or WindowChecks. They then either Send a record and return, or
 * Exchange it and read the answer back from the shared records in replies_. Waiting pumps messages
 * so that replies can arrive, and each operation has its own time limit.
 */
#include "link/appl.h"

#include <oleauto.h>

#include <algorithm>

#include "link/link_rules.h"

namespace qx::link {

namespace {

// Wait limits of the operations, in milliseconds.
constexpr std::uint32_t kRoundMs = 2000, kNoLaunchRoundMs = 200;
// The NoLaunch variants apply when InitApplication only looks for a running host: one 200 ms round
// within 500 ms overall, against 2 s rounds within 30 s when a launch is allowed.
constexpr std::uint32_t kOverallMs = 30000, kNoLaunchOverallMs = 500;
// kGetImageAnyMs replaces kGetImageMs when GetImage asks for picture id -1, and
// kShowPatientPauseMs is the gap between polls in ShowPatientEx.
constexpr std::uint32_t kFindPatientMs = 20000, kCurrentPatientMs = 10000, kShowPatientMs = 20000,
                        kShowPatientPauseMs = 500, kShowObjectMs = 30000, kGetImageMs = 5000, kGetImageAnyMs = 60000,
                        kSearchImageMs = 15000, kSelectedInfoMs = 20000, kSelectedCardMs = 60000, kLoginMs = 20000,
                        kExtendedMs = 20000;
// How long a host may take to accept a record that awaits no reply.
constexpr std::uint32_t kSendOnlyMs = 20000;

// Passed in appVersion, this makes InitApplication search for a running host without ever
// launching one; Reconnect relies on it.
const char kNoLaunch[] = "NoLaunch";

// Window handles travel in replies and parameters as 32-bit numbers and are widened through
// UINT_PTR before becoming a handle.
HWND ToWindow(std::uint32_t v) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(v)); }

// A text that the system reads as a date.
bool IsDateText(const std::string& text, DATE* value = nullptr) {
  // An empty text is never a date, so callers fall back to their placeholder text.
  if (text.empty()) return false;
  std::wstring w(text.begin(), text.end());
  DATE d = 0;
  // Parsing follows the user's default locale, so the accepted formats depend on the machine's
  // settings; on failure *value is left untouched.
  if (FAILED(VarDateFromStr(const_cast<LPOLESTR>(w.c_str()), LOCALE_USER_DEFAULT, 0, &d))) return false;
  if (value) *value = d;
  return true;
}

// Record flags are 16-bit, so a bool becomes 1 or 0.
std::int16_t Flag(bool b) { return b ? 1 : 0; }

}  // namespace

// Open runs from the constructor, so an Appl can look for a host as soon as it exists.
Appl::Appl(const ApplServices& services) : services_(services), state_(ThreadLinkState()) { Open(); }

Appl::~Appl() { Close(); }

void Appl::Open() {
  // Both sides must register the same name to get the same message number; a zero result makes
  // InitApplication return -2 and WindowChecks return -3.
  state_.ControlMessage = RegisterWindowMessageA("QuendrixControlInterface0");
  // Every WM_COPYDATA that reaches the link window is routed to OnReply.
  window_ = std::make_unique<LinkWindow>(
      [this](std::uint32_t code, const void* data, std::size_t length) { OnReply(code, data, length); });
  // May start the text-output timer, which needs the window created on the line above.
  GetComputerOrClientName();
}

void Appl::Close() {
  // Queued lines are written before the timer that would flush them is destroyed.
  if (!pending_.empty()) FlushTextOut();
  // The timer is dropped before the window whose handle it was created with.
  linkTimer_.reset();
  // Runs while HostWindow is still known, because that handle is needed to restore the original
  // parent.
  GiveBackParent();
  window_.reset();
  state_.HostWindow = nullptr;
}

void Appl::OnReply(std::uint32_t code, const void* data, std::size_t length) {
  // replies_ takes every record; only an identify reply also sets which host window later requests
  // go to.
  replies_.Accept(code, data, length);
  if (code == kIdentify) state_.HostWindow = ToWindow(replies_.Ident().Window);
}

void Appl::GetComputerOrClientName() {
  HostInfo info;
  std::string error;
  switch (services_.Host->Get(info, error)) {
    // With no provider nothing else is read, so company, executable and text output stay as they
    // were, and InitApplication then refuses with -5.
    case HostInfoSource::Result::ProviderMissing: state_.ProviderMissing = true; return;
    // A failure is reported, but the settings below are still derived from whatever info holds.
    case HostInfoSource::Result::Failed:
      services_.Notify->Inform("QXLink.GetComputerOrClientName ERROR: " + error);
      break;
    case HostInfoSource::Result::Ok: state_.ProviderMissing = false; break;
  }
  state_.Company = info.Company;
  state_.AppName = info.AppName;
  // An empty Executable later makes LaunchExe switch to stub mode instead of launching.
  state_.Executable = LaunchableExecutable(info.Executable);
  state_.HostVersion =
      std::to_string(info.Major) + "." + std::to_string(info.Minor) + "." + std::to_string(info.Revision);
  state_.HostKey = "Software\\" + info.Company + "\\" + info.AppName;

  MachineInfo& m = *services_.Machine;
  computerName_ = m.ComputerName();
  workstation_ = computerName_;
  // With this setting at "1", a non-empty clientname environment value replaces the computer name
  // as the workstation name, so each remote session gets its own.
  if (m.MachineSetting(state_.HostKey, "Preferrences", "WSNameFromClientname") == "1") {
    const std::string client = Trim(m.Environment("clientname"));
    if (!client.empty()) workstation_ = client;
  }
  // A non-empty folder turns on text output; workstations named in TxtOutExceptions get none.
  textFolder_ = Trim(m.MachineSetting(state_.HostKey, "QXLink", "QXLinkTXTOUT"));
  const std::string exceptions = m.MachineSetting(state_.HostKey, "QXLink", "TxtOutExceptions");
  if (ListNamesWorkstation(exceptions, workstation_)) textFolder_.clear();
  linkTimer_.reset();
  if (!textFolder_.empty()) {
    textFolder_ = WithBackslash(textFolder_);
    // The per-workstation subfolder must exist before FlushTextOut appends to the file inside it;
    // a failure because it already exists is ignored.
    CreateDirectoryA((textFolder_ + workstation_).c_str(), nullptr);
    // The timer fires every 250 ms, so queued lines reach the file within about a quarter second.
    linkTimer_ = std::make_unique<CTimer>(window_->Handle(), [this] { FlushTextOut(); });
    linkTimer_->SetInterval(250);
    linkTimer_->SetEnabled(true);
  }
}

std::string Appl::TextOutFile(const std::string& folder, const std::string& workstation) {
  return WithBackslash(folder) + workstation + "\\" + workstation + ".TXT";
}

void Appl::FlushTextOut() {
  if (pending_.empty()) return;
  // The timer is paused while writing so no tick starts a second flush, and it is re-enabled at
  // the end whatever the outcome.
  if (linkTimer_) linkTimer_->SetEnabled(false);
  const std::string path = TextOutFile(textFolder_, workstation_);
  // OPEN_ALWAYS creates the file if it is missing, FILE_APPEND_DATA makes every write land at the
  // end, and other readers may open the file meanwhile.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    services_.Notify->Inform("LinkTimer ERROR: " + std::to_string(GetLastError()) + " cannot open the file\r\n(" +
                             path + ")");
  } else {
    // A line leaves the queue only after it was written whole; on a failed or short write the loop
    // stops, and that line and the rest stay queued for the next tick.
    while (!pending_.empty()) {
      const std::string line = pending_.front() + "\r\n";
      DWORD written = 0;
      if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written != line.size()) {
        services_.Notify->Inform("LinkTimer ERROR: " + std::to_string(GetLastError()) + " cannot write the file\r\n(" +
                                 path + ")");
        break;
      }
      pending_.pop_front();
    }
    CloseHandle(file);
  }
  if (linkTimer_) linkTimer_->SetEnabled(true);
}

// ---- waiting and sending ----

bool Appl::HostAlive() {
  // A cached handle counts only while it still names a window; otherwise it is forgotten, so the
  // next operation reconnects.
  if (state_.HostWindow && IsWindow(state_.HostWindow)) return true;
  state_.HostWindow = nullptr;
  return false;
}

// Polls until a reply arrives, the host dies or the deadline passes, pumping messages each turn
// because replies come in as window messages. flag selects the reply flag used by the image
// searches instead of the reply code. With limitMs 0 the loop still runs once: a reply already
// present counts as Done.
Appl::WaitEnd Appl::Wait(std::uint32_t limitMs, bool checkHost, bool flag) {
  Clock& clock = *services_.Time;
  const std::uint64_t deadline = clock.NowMs() + limitMs;
  for (;;) {
    PumpMessages();
    if (flag ? replies_.ReplyFlag() : replies_.ReplyCode() != 0) return WaitEnd::Done;
    if (checkHost && !HostAlive()) return WaitEnd::HostGone;
    if (clock.NowMs() >= deadline) return WaitEnd::Timeout;
    clock.Pause();
  }
}

bool Appl::Send(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs) {
  // Without a link window or a known host nothing is sent and false is returned.
  if (!window_ || !window_->Handle() || !state_.HostWindow) return false;
  COPYDATASTRUCT cds{};
  cds.dwData = code;
  cds.cbData = static_cast<DWORD>(length);
  // A zero length sends no data pointer.
  cds.lpData = length ? const_cast<void*>(data) : nullptr;
  DWORD_PTR result = 0;
  // A hung host must not hold the caller past the operation's limit.
  return SendMessageTimeoutA(state_.HostWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(window_->Handle()),
                             reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL | SMTO_ABORTIFHUNG, limitMs, &result) != 0;
}

std::int32_t Appl::Exchange(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs,
                            FailureResults failure) {
  // Request clears the old reply code first, so any code seen afterwards belongs to this exchange.
  switch (Request(code, data, length, limitMs)) {
    case WaitEnd::HostGone: return -4;
    case WaitEnd::Timeout: return failure.Timeout;
    case WaitEnd::Done: break;
  }
  // Done only means some reply came; an answer with another code yields failure.WrongReply. With
  // {-6, -7}, a timeout gives -6 and a mismatched reply gives -7, while a vanished host always
  // gives -4.
  return replies_.ReplyCode() == code ? 1 : failure.WrongReply;
}

Appl::WaitEnd Appl::Request(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs) {
  // Cleared before sending, because a reply may be delivered while SendMessageTimeoutA is still
  // running.
  replies_.ClearReplyCode();
  const std::uint64_t start = services_.Time->NowMs();
  Send(code, data, length, limitMs);
  const std::uint64_t spent = services_.Time->NowMs() - start;
  // Time spent sending counts against the limit. Example: with a 20000 ms limit and a send that
  // took 3000 ms, Wait gets 17000 ms; a send that took 25000 ms leaves 0, so Wait checks only
  // once. Send's result is not examined here.
  return Wait(spent >= limitMs ? 0 : static_cast<std::uint32_t>(limitMs - spent), true, false);
}

// ---- discovery, launch, checks ----

void Appl::TestWindow(HWND w, const char* className, const std::string& titlePrefix) {
  // Only windows whose class name matches exactly are considered.
  char cls[1024] = {};
  if (GetClassNameA(w, cls, sizeof cls) <= 0 || std::string(cls) != className) return;
  char title[1024] = {};
  DWORD_PTR got = 0;
  std::string text;
  // The title is fetched with a one-second timeout so a hung window cannot stall discovery; a
  // title that cannot be read stays empty.
  if (SendMessageTimeoutA(w, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG, 1000, &got) &&
      static_cast<LRESULT>(got) > 0) {
    // Terminates the buffer in case the window filled it completely.
    title[sizeof title - 1] = 0;
    text = title;
  }
  // An empty title matches only an empty prefix.
  if (text.compare(0, titlePrefix.size(), titlePrefix) == 0) {
    // Announces our link window to the candidate through the registered control message without
    // waiting for it; InitApplication then waits for an identify record.
    SendNotifyMessageA(w, state_.ControlMessage, reinterpret_cast<WPARAM>(window_->Handle()), 0);
  }
}

namespace {

// Context for the enumeration callbacks, which are plain functions and reach TestWindow only
// through Self and the Test pointer.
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

// Each top-level window is tested, then all of its descendants; returning TRUE keeps the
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
  // With no known executable there is nothing to launch, and stub mode takes over.
  if (state_.Executable.empty()) {
    state_.StubMode = true;
    return false;
  }
  std::string error;
  // The executable path is quoted so that spaces in it survive.
  const std::string commandLine = "\"" + state_.Executable + "\" /NOFP /NOLOGIN";
  if (services_.Launch->Launch(commandLine, error)) {
    state_.StubMode = false;
    return true;
  }
  // A launch failure is reported only when it carries an error text.
  if (!error.empty()) services_.Notify->Inform("QXLink.Appl.LaunchExe error: " + error + "\r\n" + state_.Executable);
  return false;
}

std::int32_t Appl::InitApplication(std::string& appName, std::string& appVersion) {
  // appName is the loop's exit test, so it starts empty.
  appName.clear();
  if (state_.ProviderMissing) return -5;
  const bool noLaunch = appVersion == kNoLaunch;
  // In text mode nothing is discovered: the call is logged, and the identity taken from HostInfo
  // is returned at once.
  if (ToFile()) {
    TextOut(TextOutLine("InitApplication", {appName, appVersion}));
    appName = state_.AppName;
    appVersion = state_.HostVersion;
    return 1;
  }
  Clock& clock = *services_.Time;
  const std::uint64_t start = clock.NowMs();
  const std::uint64_t overall = noLaunch ? kNoLaunchOverallMs : kOverallMs;
  const std::uint32_t round = noLaunch ? kNoLaunchRoundMs : kRoundMs;
  std::string prefix = state_.AppName;
  // The last character of AppName is dropped, so window titles are matched against the name minus
  // its final character.
  if (!prefix.empty()) prefix.pop_back();
  std::int32_t result = -3;
  bool launched = false;
  // Each round sends the control message to every matching window, then waits one round for a
  // reply. Example without NoLaunch: the first 2 s round finds nothing, so the executable is
  // launched once, and later rounds keep looking until 30 s have passed.
  while (appName.empty() && clock.NowMs() - start < overall) {
    PumpMessages();
    // Without a link window or a registered message no host can answer, so the search ends with -1
    // or -2.
    if (!window_->Handle()) return -1;
    if (!state_.ControlMessage) return -2;
    replies_.ClearReplyCode();
    Discover("ThunderRT6MDIForm", prefix);
    Discover("ThunderMDIForm", prefix);
    Wait(round, false, false);
    const std::uint32_t code = replies_.ReplyCode();
    if (code == 0) {
      result = -3;
    } else if (code == kIdentify) {
      result = 1;
      appName = replies_.Ident().Name;
      appVersion = replies_.Ident().Version;
      hostVersionSeen_ = appVersion;
      state_.StubMode = false;
    } else {
      result = -4;
    }
    // The launch is tried at most once, after the first round fails, and never with NoLaunch.
    if (appName.empty() && !launched && !noLaunch) {
      launched = true;
      LaunchExe();
      // With no executable, LaunchExe switches to stub mode, and a stub identity is returned so
      // callers can carry on without a host.
      if (state_.StubMode) {
        appName = "QXStub";
        appVersion = "1.0.0";
        hostVersionSeen_ = "1.0.0";
        result = 1;
      }
    }
    // NoLaunch searches exactly one round.
    if (noLaunch) break;
  }
  if (appName.empty() && result == 1) result = -3;  // a host that identified itself without a name
  // Without a name, the result is -4 if the last round saw a reply of another kind, and -3
  // otherwise.
  return appName.empty() ? (result == -4 ? -4 : -3) : result;
}

void Appl::Reconnect() {
  // Start afresh, as a new object would (the host may have been installed or moved meanwhile),
  // then look for a running host without ever starting one.
  Close();
  // Open rereads host identity and machine settings through GetComputerOrClientName before the
  // search.
  Open();
  std::string name, version = kNoLaunch;
  // The result is ignored; callers look at state_.HostWindow afterwards to see whether a host
  // answered.
  InitApplication(name, version);
}

// Returns -1 when the link window is missing or not loaded, -2 without its handle and -3 without
// the registered control message.
std::int32_t Appl::WindowChecks() const {
  if (!window_ || !window_->Loaded()) return -1;
  if (!window_->Handle()) return -2;
  if (!state_.ControlMessage) return -3;
  return 1;
}

bool Appl::HostHasSessions() const {
  // Only a true answer from NewerVersionAvailable for the last seen version against 3.1.1199
  // enables session queries; no answer counts as false.
  auto newer = NewerVersionAvailable(hostVersionSeen_, "3.1.1199");
  return newer.value_or(false);
}

std::int32_t Appl::HostChecks(bool sessionCheck, const std::string* patientId) {
  // A missing host triggers one reconnect without launching, then -4 if still absent.
  if (!state_.HostWindow) {
    Reconnect();
    if (!state_.HostWindow) return -4;
  }
  if (!HostAlive()) return -4;
  if (sessionCheck) {
    SessionData session;
    // Only IsLoggedIn is read; GetSessionInfo reports true for hosts without sessions.
    GetSessionInfo(session);
    if (!session.IsLoggedIn) return -12;
  }
  // An empty patient id is refused only when the caller passes one to check.
  if (patientId && patientId->empty()) return -5;
  return WindowChecks();
}

bool Appl::ForceFore(HWND w) {
  if (!IsWindow(w)) return false;
  HWND fore = GetForegroundWindow();
  if (fore == w) return true;
  const DWORD mine = GetWindowThreadProcessId(w, nullptr);
  const DWORD theirs = fore ? GetWindowThreadProcessId(fore, nullptr) : 0;
  bool ok;
  // Attaching the current foreground thread's input to the target's thread lets
  // SetForegroundWindow take effect across processes; the threads are detached right after.
  if (theirs && theirs != mine && AttachThreadInput(theirs, mine, TRUE)) {
    ok = SetForegroundWindow(w) != 0;
    AttachThreadInput(theirs, mine, FALSE);
  } else {
    ok = SetForegroundWindow(w) != 0;
  }
  // A minimized window is restored, and the call does not wait for the window's thread.
  ShowWindowAsync(w, IsIconic(w) ? SW_RESTORE : SW_SHOW);
  return ok;
}

void Appl::GiveBackParent() {
  // Only a window this object reparented is handed back, to the parent saved by SetWindowState.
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
  // Example: asking for a caption on a style that already has one leaves wanted equal to style,
  // and nothing is changed.
  const LONG wanted = on ? (style | WS_CAPTION) : (style & ~WS_CAPTION);
  if (wanted == style) return;
  const bool visible = IsWindowVisible(w) != 0;
  if (visible) ShowWindow(w, SW_HIDE);
  SetWindowLongA(w, GWL_STYLE, wanted);
  if (visible) ShowWindow(w, SW_SHOW);
  // SWP_FRAMECHANGED makes the window recompute its frame for the new style without moving,
  // resizing or reordering it.
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

}  // namespace

std::int32_t Appl::SetWindowState(std::int32_t iState, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height, std::int32_t parent) {
  if (ToFile()) {
    TextOut(TextOutLine("SetWindowState", {std::to_string(iState), std::to_string(x), std::to_string(y),
                                           std::to_string(width), std::to_string(height), std::to_string(parent)}));
    return 1;
  }
  if (!state_.HostWindow) Reconnect();
  if (!HostAlive()) return -4;
  HWND host = state_.HostWindow;
  UINT flags = SWP_NOACTIVATE;
  // A zero width or height keeps the current size, and a zero x or y keeps the position; for
  // example, x 0 with y 100 leaves the window where it is.
  if (height == 0 || width == 0) flags |= SWP_NOSIZE;
  if (y == 0 || x == 0) flags |= SWP_NOMOVE;
  // parent -1 returns the host to its saved parent with a caption; a positive value is a window to
  // embed the host in without a caption; 0 leaves parenting alone.
  if (parent == -1) {
    GiveBackParent();
    SetCaption(host, true);
  } else if (parent > 0) {
    HWND newParent = ToWindow(static_cast<std::uint32_t>(parent));
    if (!IsWindow(newParent)) return -4;
    GiveBackParent();
    // The previous parent is kept so that GiveBackParent can restore it.
    state_.SavedParent = SetParent(host, newParent);
    state_.Reparented = true;
    SetCaption(host, false);
  }
  // States 0, 1 and 2 show the host normal, minimized or maximized; state 3 makes it topmost.
  if (iState == 0) ShowWindowAsync(host, SW_SHOWNORMAL);
  if (iState == 1) ShowWindowAsync(host, SW_SHOWMINIMIZED);
  if (iState == 2) ShowWindowAsync(host, SW_SHOWMAXIMIZED);
  // Every call first clears topmost, so only state 3 leaves the host above other windows.
  SetWindowPos(host, HWND_NOTOPMOST, x, y, width, height, flags);
  if (iState == 3) SetWindowPos(host, HWND_TOPMOST, x, y, width, height, flags);
  return 1;
}

std::int32_t Appl::CloseApplication() {
  if (ToFile()) {
    TextOut("CloseApplication ; ");
    return 1;
  }
  // Success depends only on the link window being loaded; otherwise the host handle is forgotten
  // and -1 is returned.
  if (window_ && window_->Loaded()) return 1;
  state_.HostWindow = nullptr;
  return -1;
}

// ---- patients ----

std::int32_t Appl::GetCurrentPatient(PatientData& out) {
  // In stub mode a placeholder patient is returned without any exchange.
  if (state_.StubMode) {
    out.PatID = "-";
    out.FName = " ";
    out.LName = " ";
    return 1;
  }
  // A lost host costs one reconnect search without launching before -4 is returned.
  if (!HostAlive()) {
    Reconnect();
    if (!state_.HostWindow) return -4;
  }
  // The request is an empty patient record; the answer is read from replies_.Patient().
  Record request(patient::kSize);
  if (std::int32_t c = Exchange(kCurrentPatient, request, kCurrentPatientMs, {-6, -7}); c != 1) return c;
  const Record& r = replies_.Patient();
  // A reply with an empty id is reported as 0 and leaves out untouched.
  if (r.Text(patient::kId).empty()) return 0;
  out.PatID = r.Text(patient::kId);
  out.FName = r.Text(patient::kFName);
  out.LName = r.Text(patient::kLName);
  out.Birthdate = r.Text(patient::kBirthdate);
  out.Sex = r.Text(patient::kSex);
  out.Adress = r.Text(patient::kAdress);
  out.TelOne = r.Text(patient::kTelOne);
  out.TelTwo = r.Text(patient::kTelTwo);
  out.Mobile = r.Text(patient::kMobile);
  out.Email = r.Text(patient::kEmail);
  out.Comments = r.Text(patient::kComments);
  return 1;
}

std::int32_t Appl::FindPatient(const std::string& patId, std::string& fName, std::string& lName) {
  // In text mode the lookup cannot be answered, so the names are cleared and 0 is returned.
  if (ToFile()) {
    TextOut(TextOutLine("FindPatient", {patId, fName, lName}));
    fName.clear();
    lName.clear();
    return 0;
  }
  // Requires a logged-in session and a non-empty patId.
  if (std::int32_t c = HostChecks(true, &patId); c != 1) return c;
  Record request(search::kSize);
  request.SetText(search::kId, patId);
  if (std::int32_t c = Exchange(kFindPatient, request, kFindPatientMs, {-6, -7}); c != 1) return c;
  if (!replies_.Found()) return 0;
  fName = replies_.Search().Text(search::kFirst);
  lName = replies_.Search().Text(search::kLast);
  return 1;
}

std::int32_t Appl::ShowPatientEx(const std::string& patId, std::int32_t options) {
  if (ToFile()) {
    TextOut(TextOutLine("ShowPatientEx", {patId, std::to_string(options)}));
    return 1;
  }
  // Decided before the checks, from the options and from whether a patient id was given.
  const bool front = BringToFront(options, !patId.empty());
  if (std::int32_t c = HostChecks(true, nullptr); c != 1) return c;
  Record request(search::kSize);
  request.SetText(search::kId, patId);
  // options travels as text in the first-name field of the search record.
  request.SetText(search::kFirst, std::to_string(options));
  // No reply is awaited; success is judged below by polling the current patient.
  Send(kShowPatient, request, kSendOnlyMs);
  if (front) {
    ForceFore(state_.HostWindow);
    if (IsConnectedVersion30()) ShowWindowAsync(state_.HostWindow, SW_SHOWMAXIMIZED);
  }
  Clock& clock = *services_.Time;
  PatientData current;
  // The result of this first reading is ignored; if the id already matches, the loop is skipped.
  GetCurrentPatient(current);
  const std::uint64_t deadline = clock.NowMs() + kShowPatientMs;
  // Polls about every 500 ms until the host's current patient is patId or 20 s pass. Example: if
  // the host switches after 1.2 s, a poll at roughly 1.5 s sees the id and the method returns 1.
  while (current.PatID != patId && clock.NowMs() < deadline) {
    PumpMessages();
    if (!HostAlive()) return -4;
    current = PatientData{};
    // Only a lost host ends the polling early; other failures keep it going.
    if (GetCurrentPatient(current) == -4) return -4;
    if (current.PatID == patId) break;
    const std::uint64_t pauseEnd = clock.NowMs() + kShowPatientPauseMs;
    while (clock.NowMs() < pauseEnd && clock.NowMs() < deadline) {
      PumpMessages();
      clock.Pause();
    }
  }
  // Returns 0 when the host never showed patId within the limit.
  if (current.PatID != patId) return 0;
  if (front) ForceFore(state_.HostWindow);
  return 1;
}

std::int32_t Appl::ShowObject(std::int32_t objectType, std::int32_t dbId, const std::string& uid,
                              std::int32_t options) {
  const bool front = BringToFront(options, dbId != 0 || !uid.empty());
  if (std::int32_t c = HostChecks(true, nullptr); c != 1) return c;
  // Object type 0 without a database id falls back to showing the patient whose id is in uid.
  if (objectType == 0 && dbId == 0) {
    const std::int32_t r = ShowPatientEx(uid, options);
    if (r == 0 && front) ForceFore(state_.HostWindow);
    return r;
  }
  // The request is built in the shared extended record, so fields not set here keep their last
  // values; a copy is sent because incoming replies overwrite that record.
  Record& request = replies_.Extended();
  request.SetI32(ext::kCommand, ext::kShowObject);
  request.SetI32(ext::kParam1, objectType);
  request.SetI32(ext::kParam2, dbId);
  request.SetI32(ext::kParam3, options);
  request.SetText(ext::TextField(1), uid);
  Record copy = request;
  switch (Request(kExtended, copy, kShowObjectMs)) {
    case WaitEnd::HostGone: return -4;
    case WaitEnd::Timeout: return -6;
    case WaitEnd::Done: break;
  }
  // The host's result is read from Param1 of its extended reply; any other reply code gives -7.
  const std::int32_t result = replies_.ReplyCode() == kExtended ? replies_.Extended().I32(ext::kParam1) : -7;
  if (front && HostAlive()) {
    ForceFore(state_.HostWindow);
    if (IsConnectedVersion30()) ShowWindowAsync(state_.HostWindow, SW_SHOWMAXIMIZED);
    // A result of 0 gets a second push to the foreground.
    if (result == 0) ForceFore(state_.HostWindow);
  }
  return result;
}

std::int32_t Appl::SendPatient(const PatientData& p, bool change, bool extended) {
  if (ToFile()) {
    TextOut(TextOutLine(change ? "ChangePatientEx" : "AddPatientEx",
                        {p.PatID, p.FName, p.LName, p.Sex, p.Adress, p.TelOne, p.TelTwo, p.Mobile, p.Email, p.Birthdate,
                         p.Comments, extended ? p.OtherIDs : std::string()}));
    return 1;
  }
  if (std::int32_t c = HostChecks(true, &p.PatID); c != 1) return c;
  // The extended variant uses the larger record, which has room for OtherIDs.
  Record r(extended ? patient::kExSize : patient::kSize);
  r.SetText(patient::kId, p.PatID);
  r.SetText(patient::kFName, p.FName);
  r.SetText(patient::kLName, p.LName);
  r.SetText(patient::kAdress, p.Adress);
  r.SetText(patient::kTelOne, p.TelOne);
  r.SetText(patient::kTelTwo, p.TelTwo);
  r.SetText(patient::kSex, p.Sex);
  r.SetText(patient::kEmail, p.Email);
  r.SetText(patient::kMobile, p.Mobile);
  r.SetText(patient::kBirthdate, p.Birthdate);
  r.SetText(patient::kComments, p.Comments);
  if (extended) r.SetText(patient::kOtherIds, p.OtherIDs);
  const std::uint32_t code =
      extended ? (change ? kChangePatientEx : kAddPatientEx) : (change ? kChangePatient : kAddPatient);
  // No reply is awaited; a failed send gives -6 while the host is still there and -4 once it is
  // gone.
  if (!Send(code, r, kSendOnlyMs)) return HostAlive() ? -6 : -4;
  return 1;
}

std::string Appl::GetCurrentPatientFolder() {
  // In stub mode the TEMP environment folder is returned.
  if (state_.StubMode) return services_.Machine->Environment("TEMP");
  // Each missing piece gives an empty string: no database, no root folder, no open patient or no
  // patient number.
  if (!services_.Database) return {};
  auto root = services_.Database->RootFolder(state_.Company, state_.AppName);
  if (!root || root->empty()) return {};
  PatientData current;
  GetCurrentPatient(current);
  if (current.PatID.empty()) return {};
  auto number = services_.Database->PatientNumber(state_.Company, state_.AppName, current.PatID);
  return number ? PatientFolder(*root, *number) : std::string();
}

std::int32_t Appl::MWLQuery(const std::string& patId, const std::string& patName, const std::string& accNo,
                            const std::string& procId, const std::string& startDate, const std::string& stationAE,
                            const std::string& modality) {
  if (std::int32_t c = HostChecks(true, nullptr); c != 1) return c;
  Record& r = replies_.Extended();
  r.SetI32(ext::kCommand, ext::kWorklist);
  r.SetText(ext::TextField(1), accNo);
  r.SetText(ext::TextField(2), modality);
  r.SetText(ext::TextField(3), patId);
  r.SetText(ext::TextField(4), patName);
  r.SetText(ext::TextField(5), procId);
  r.SetText(ext::TextField(6), stationAE);
  DATE d = 0;
  // The start date is sent as an OLE date only when it parses; otherwise the date field is not
  // written here.
  if (IsDateText(startDate, &d)) r.SetF64(ext::kDate, d);
  Record copy = r;
  // Here a timeout gives -7 and a reply of another kind gives 0.
  if (std::int32_t c = Exchange(kExtended, copy, kExtendedMs, {-7, 0}); c != 1) return c;
  // The host returns its result as text in the first text field; atoi turns a non-numeric text
  // into 0.
  return std::atoi(replies_.Extended().Text(ext::TextField(1)).c_str());
}

// ---- images ----

std::int32_t Appl::SearchImage(const std::string& patientId, const std::string& inDate, ImageData& out) {
  if (std::int32_t c = HostChecks(true, &patientId); c != 1) return c;
  Record request(imginfo::kSize);
  request.SetText(imginfo::kId, patientId);
  // The date goes in the path field, or a single space when it is not a date.
  request.SetText(imginfo::kPath, IsDateText(inDate) ? inDate : " ");
  Record& found = replies_.ImageSearch();
  // The shared result record is blanked first, so a reply that fills nothing yields an empty
  // PictureID rather than the previous search's result.
  for (Field f : {imgsearch::kPicture, imgsearch::kDate, imgsearch::kComment, imgsearch::kType, imgsearch::kToothGroups,
                  imgsearch::kToothGroupName, imgsearch::kXray, imgsearch::kPatient}) {
    found.SetText(f, "");
  }
  // This exchange is tracked by the reply flag rather than the code, so the flag is cleared before
  // sending and again after each outcome.
  replies_.ClearReplyFlag();
  Send(kSearchImage, request, kSearchImageMs);
  switch (Wait(kSearchImageMs, true, true)) {
    case WaitEnd::HostGone: return -4;
    // A timeout is reported as 0, the same as finding nothing.
    case WaitEnd::Timeout: replies_.ClearReplyFlag(); return 0;
    case WaitEnd::Done: break;
  }
  replies_.ClearReplyFlag();
  out.PictureID = found.Text(imgsearch::kPicture);
  out.Date = found.Text(imgsearch::kDate);
  out.Comment = found.Text(imgsearch::kComment);
  out.ImageType = found.Text(imgsearch::kType);
  out.ToothGroups = found.Text(imgsearch::kToothGroups);
  out.ToothGroupName = found.Text(imgsearch::kToothGroupName);
  out.Xraydata = found.Text(imgsearch::kXray);
  return out.PictureID.empty() ? 0 : 1;
}

std::int32_t Appl::GetImage(const std::string& pictureId, const std::string& tempFolder, std::string& picturePath) {
  // An empty folder becomes a single backslash.
  const std::string temp = WithBackslash(tempFolder).empty() ? "\\" : WithBackslash(tempFolder);
  if (std::int32_t c = HostChecks(true, nullptr); c != 1) return c;
  Record request(imginfo::kSize);
  request.SetText(imginfo::kId, pictureId);
  request.SetText(imginfo::kPath, picturePath);
  request.SetText(imginfo::kTemp, temp);
  // Picture id -1 gets the 60 s limit; any other id gets 5 s.
  const std::uint32_t limit = Trim(pictureId) == "-1" ? kGetImageAnyMs : kGetImageMs;
  replies_.ClearReplyFlag();
  Send(kGetImage, request, limit);
  switch (Wait(limit, true, true)) {
    case WaitEnd::HostGone: return -4;
    case WaitEnd::Timeout:
      replies_.ClearReplyFlag();
      services_.Notify->Inform("GetImage timed out after " + std::to_string(limit / 1000) + " seconds.");
      return 0;
    case WaitEnd::Done: break;
  }
  replies_.ClearReplyFlag();
  // The path the host wrote is read from the reply-path field; an empty path gives 0.
  picturePath = replies_.ImageInfo().Text(imginfo::kReplyPath);
  return picturePath.empty() ? 0 : 1;
}

namespace {

// Writes the fields that FindImages and GetSelectedImageInfo share into the search record; the
// caller supplies the date text.
void FillImageSearch(Record& r, const ImageData& in, const std::string& dateText) {
  r.SetText(imgsearch::kDate, dateText);
  r.SetText(imgsearch::kComment, in.Comment);
  r.SetText(imgsearch::kType, in.ImageType);
  r.SetText(imgsearch::kPatient, in.PatientID);
  r.SetText(imgsearch::kPicture, in.PictureID);
  r.SetText(imgsearch::kToothGroups, in.ToothGroups);
  r.SetText(imgsearch::kToothGroupName, in.ToothGroupName);
  r.SetText(imgsearch::kXray, in.Xraydata);
}

}  // namespace

std::int32_t Appl::FindImages(const ImageData& in, const std::string& fromDate, const std::string& toDate) {
  if (std::int32_t c = HostChecks(true, nullptr); c != 1) return c;
  // The date text is fromDate alone or fromDate#toDate, with a space in place of fromDate when it
  // is not a date; for example, only a valid toDate gives " #to".
  std::string date = " ";
  if (IsDateText(fromDate)) date = fromDate;
  if (IsDateText(toDate)) date += "#" + toDate;
  Record& r = replies_.ImageSearch();
  FillImageSearch(r, in, date);
  Record copy = r;
  // 0 is returned after the send, whatever its result.
  Send(kFindImages, copy, kSendOnlyMs);
  return 0;
}

std::int32_t Appl::GetSelectedImageInfo(ImageData& io) {
  if (std::int32_t c = HostChecks(true, nullptr); c != 1) return c;
  Record& r = replies_.ImageSearch();
  // The caller's Date is sent as it stands, without the date check FindImages applies.
  FillImageSearch(r, io, io.Date);
  r.SetText(imgsearch::kOrgPath, io.OrgPath);
  Record copy = r;
  if (std::int32_t c = Exchange(kSelectedImageInfo, copy, kSelectedInfoMs, {-6, -7}); c != 1) return c;
  const Record& a = replies_.ImageSearch();
  // A reply without a picture id gives 0 and leaves io unchanged.
  if (a.Text(imgsearch::kPicture).empty()) return 0;
  io.PictureID = a.Text(imgsearch::kPicture);
  io.PatientID = a.Text(imgsearch::kPatient);
  io.Date = a.Text(imgsearch::kDate);
  io.ImageType = a.Text(imgsearch::kType);
  io.OrgPath = a.Text(imgsearch::kOrgPath);
  io.ToothGroupName = a.Text(imgsearch::kToothGroupName);
  io.Comment = a.Text(imgsearch::kComment);
  io.ToothGroups = a.Text(imgsearch::kToothGroups);
  io.Xraydata = a.Text(imgsearch::kXray);
  return 1;
}

std::int32_t Appl::GetSelectedImageCard(std::int32_t& cardId, std::string& patientId, std::string& xml,
                                        std::string& imagePath, bool getImages, bool getOriginals) {
  if (std::int32_t c = HostChecks(true, nullptr); c != 1) return c;
  Record r(card::kSize);
  r.SetI32(card::kCardId, cardId);
  r.SetText(card::kPatient, patientId);
  r.SetText(card::kXml, xml);
  r.SetText(card::kPath, imagePath);
  // The two booleans go out as 16-bit flags.
  r.SetI16(card::kGetImages, Flag(getImages));
  r.SetI16(card::kGetOriginals, Flag(getOriginals));
  if (std::int32_t c = Exchange(kSelectedImageCard, r, kSelectedCardMs, {-6, -7}); c != 1) return c;
  const Record& a = replies_.Card();
  // A reply without a patient gives 0 and leaves the outputs untouched.
  if (a.Text(card::kPatient).empty()) return 0;
  patientId = a.Text(card::kPatient);
  imagePath = a.Text(card::kPath);
  xml = a.Text(card::kXml);
  cardId = a.I32(card::kCardId);
  return 1;
}

// ---- users and sessions ----

std::int32_t Appl::Login(LoginKind kind, LoginData& d) {
  // Flags sends eight separate rights, Bits sends one rights number, and Group sends a user group
  // instead.
  const char* name = kind == LoginKind::Flags  ? "UserLogin"
                     : kind == LoginKind::Bits ? "UserLoginEx"
                                               : "UserGroupLogin";
  if (ToFile()) {
    std::vector<std::string> args;
    if (kind == LoginKind::Group) {
      args = {d.LoginName,      d.Password,      d.UserGroup,
              d.AdminLoginName, d.AdminPassword, d.UserPrefix,
              d.UserFirstname,  d.UserLastname,  std::to_string(d.ChangeRightsMethod),
              d.WorkstationName};
    } else {
      args = {d.LoginName,  d.Password,      d.AdminLoginName, d.AdminPassword,
              d.UserPrefix, d.UserFirstname, d.UserLastname,   std::to_string(d.ChangeRightsMethod)};
      if (kind == LoginKind::Flags) {
        for (bool b : {d.Approve, d.Edit, d.Delete, d.Print, d.Export, d.Import, d.Capture, d.Admin}) {
          // Rights are logged as True or False, in the fixed order Approve through Admin.
          args.push_back(b ? "True" : "False");
        }
      } else {
        args.push_back(std::to_string(d.Rights));
      }
      args.push_back(d.WorkstationName);
    }
    TextOut(TextOutLine(name, args));
    return 1;
  }
  if (!state_.HostWindow) Reconnect();
  if (!HostAlive()) return -4;
  if (std::int32_t c = WindowChecks(); c != 1) return c;
  // A blank login name gives -5 and a ChangeRightsMethod outside 0 to 2 gives -6, both before
  // anything is sent.
  if (Trim(d.LoginName).empty()) return -5;
  if (d.ChangeRightsMethod < 0 || d.ChangeRightsMethod > 2) return -6;

  Record& r = replies_.Login();
  r.SetText(login::kName, d.LoginName);
  r.SetText(login::kPassword, d.Password);
  r.SetText(login::kAdminName, d.AdminLoginName);
  r.SetText(login::kAdminPassword, d.AdminPassword);
  r.SetText(login::kPrefix, d.UserPrefix);
  r.SetText(login::kFirst, d.UserFirstname);
  r.SetText(login::kLast, d.UserLastname);
  r.SetText(login::kWorkstation, d.WorkstationName);
  // The change method travels in the result field, which the answer fills with the value returned
  // below.
  r.SetI32(login::kResult, d.ChangeRightsMethod);
  if (kind == LoginKind::Group) {
    r.SetText(login::kGroup, d.UserGroup);
  } else {
    Rights rights;
    if (kind == LoginKind::Flags) {
      rights.Approve = d.Approve;
      rights.Edit = d.Edit;
      rights.Delete = d.Delete;
      rights.Print = d.Print;
      rights.Export = d.Export;
      rights.Import = d.Import;
      rights.Capture = d.Capture;
      rights.Admin = d.Admin;
    } else {
      // RightsFromBits splits the number into flags; this variant also sends the ninth flag and
      // the raw number.
      rights = RightsFromBits(d.Rights);
      r.SetI16(login::kNinth, Flag(rights.Ninth));
      r.SetI32(login::kRights, d.Rights);
    }
    r.SetI16(login::kAdmin, Flag(rights.Admin));
    r.SetI16(login::kApprove, Flag(rights.Approve));
    r.SetI16(login::kDelete, Flag(rights.Delete));
    r.SetI16(login::kEdit, Flag(rights.Edit));
    r.SetI16(login::kPrint, Flag(rights.Print));
    r.SetI16(login::kExport, Flag(rights.Export));
    r.SetI16(login::kImport, Flag(rights.Import));
    r.SetI16(login::kCapture, Flag(rights.Capture));
  }
  const std::uint32_t code = kind == LoginKind::Group ? kGroupLogin : kLogin;
  Record copy = r;
  // A timeout gives -7 and a reply of another kind gives 0.
  if (std::int32_t c = Exchange(code, copy, kLoginMs, {-7, 0}); c != 1) return c;
  const Record& a = replies_.Login();
  // The name parts the host sends back replace the caller's.
  d.UserPrefix = a.Text(login::kPrefix);
  d.UserFirstname = a.Text(login::kFirst);
  d.UserLastname = a.Text(login::kLast);
  return a.I32(login::kResult);
}

std::int32_t Appl::UserLogout() {
  if (ToFile()) {
    TextOut("UserLogout ; ");
    return 1;
  }
  if (!state_.HostWindow) Reconnect();
  if (!HostAlive()) return -4;
  if (std::int32_t c = WindowChecks(); c != 1) return c;
  // Zeroed first, so the result read afterwards is not left over from an earlier login if the
  // reply does not rewrite it.
  replies_.Login().SetI32(login::kResult, 0);
  // The logout carries no data; here a timeout gives -5.
  if (std::int32_t c = Exchange(kLogout, nullptr, 0, kLoginMs, {-5, 0}); c != 1) return c;
  return replies_.Login().I32(login::kResult);
}

std::int32_t Appl::GetSessionInfo(SessionData& s) {
  if (!state_.HostWindow) Reconnect();
  if (!HostAlive()) return -4;
  // Hosts without session support always count as logged in, and nothing is exchanged.
  if (!HostHasSessions()) {
    s.IsLoggedIn = true;
    return 1;
  }
  if (std::int32_t c = WindowChecks(); c != 1) return c;
  Record& r = replies_.Extended();
  r.SetI32(ext::kCommand, ext::kSession);
  // s.Extra goes out in text field 6, and field 8 of the answer is written back to it.
  r.SetText(ext::TextField(6), s.Extra);
  Record copy = r;
  if (std::int32_t c = Exchange(kExtended, copy, kExtendedMs, {-7, 0}); c != 1) return c;
  const Record& a = replies_.Extended();
  s.UserID = a.I32(ext::kParam2);
  s.IsLoggedIn = a.I32(ext::kParam3) != 0;
  s.LoginMethod = static_cast<std::int16_t>(a.I32(ext::kParam4));
  const double rights = a.F64(ext::kFloat);
  // Rights arrive as a double and are kept only when they fit 16 bits; for example, 40000 gives 0
  // while 120 stays 120.
  s.Rights = rights >= -32768 && rights <= 32767 ? static_cast<std::int16_t>(rights) : 0;
  s.UserPrefix = a.Text(ext::TextField(2));
  s.UserFirstname = a.Text(ext::TextField(3));
  s.UserLastname = a.Text(ext::TextField(4));
  s.UserLogin = a.Text(ext::TextField(5));
  s.UserGroup = a.Text(ext::TextField(6));
  s.WorkstationName = a.Text(ext::TextField(7));
  s.Extra = a.Text(ext::TextField(8));
  // Param1 carries the host's own result code.
  return a.I32(ext::kParam1);
}

std::int32_t Appl::GetRespPerson(RespPerson& p) {
  if (std::int32_t c = HostChecks(true, nullptr); c != 1) return c;
  Record& r = replies_.Extended();
  // Only the command is set, so other fields of the shared record go out with their last values.
  r.SetI32(ext::kCommand, ext::kRespPerson);
  Record copy = r;
  if (std::int32_t c = Exchange(kExtended, copy, kExtendedMs, {-7, 0}); c != 1) return c;
  const Record& a = replies_.Extended();
  p.ID = a.I32(ext::kParam2);
  p.Type = a.I32(ext::kParam3);
  p.Shortname = a.Text(ext::TextField(1));
  p.Firstname = a.Text(ext::TextField(2));
  p.Lastname = a.Text(ext::TextField(3));
  p.Prefix = a.Text(ext::TextField(4));
  p.ContactInfo = a.Text(ext::TextField(5));
  p.EMail = a.Text(ext::TextField(6));
  p.GUID = a.Text(ext::TextField(7));
  p.Loginname = a.Text(ext::TextField(8));
  return a.I32(ext::kParam1);
}

}  // namespace qx::link
