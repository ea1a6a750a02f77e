/*
 * Drives the TWAIN source manager the way an imaging application does, and installs the manager
 * DLL, the built source and its registry values where the manager and the source look for them.
 * Every triplet goes through Manager, which sends app_ as the origin and fails until OpenManager
 * has loaded the DLL and found its entry point. Messages from the source reach received_ in one of
 * two ways: through the static Callback, which finds the session by its manager-assigned Id in a
 * process-wide list, or through PumpFor, which hands each window message to the source. WaitFor
 * takes messages out of received_. The calls must come in this order: OpenManager, FindSource,
 * OpenSource, Enable; the destructor undoes whichever of these steps succeeded, in reverse.
 */
#include "tests/twain/twain_session.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qx::testing {

namespace {

constexpr const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QRT4400X Plugin";
constexpr const char kOptions[] = "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Options";

// The sessions the manager's callback may name (by the application's identity).
std::vector<std::pair<TW_UINT32, TwainSession*>>& Sessions() {
  // A function-local static, shared by every session in the process: OpenManager adds an entry and
  // the destructor removes it, so the static Callback can route a message to the session it
  // belongs to.
  static std::vector<std::pair<TW_UINT32, TwainSession*>> sessions;
  return sessions;
}

// Creates the key under HKEY_LOCAL_MACHINE if it is missing, in the 32-bit registry view. The
// stored length counts the terminating NUL, so "1" is written as 2 bytes. Returns false if either
// the create or the set fails.
bool WriteMachineString(const char* keyName, const char* name, const std::string& value) {
  HKEY raw = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &raw,
                      nullptr) != ERROR_SUCCESS)
    return false;
  win::UniqueKey key(raw);
  return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

// Passes every message to the default procedure. The window only has to exist so it can be handed
// to the manager and the source as the parent.
LRESULT CALLBACK PlainWindow(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd, msg, wp, lp); }

}  // namespace

// Cuts the running executable's path at its last backslash, so "C:\kit\tests.exe" becomes
// "C:\kit". A path with no backslash is returned whole, because substr to npos keeps everything.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path);
  return s.substr(0, s.find_last_of('\\'));
}

void SetPluginOption(const char* name, const char* value) { WriteMachineString(kOptions, name, value); }

bool InstallForTests(std::string& reason) {
  char system[MAX_PATH] = {};
  char windows[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string manager = std::string(system) + "\\TWAINDSM.dll";
  // A failed copy still counts as success when a file already sits at the destination, for example
  // one that is loaded and cannot be overwritten.
  if (!CopyFileA(QX_TWAIN_PEERS "\\TWAINDSM.dll", manager.c_str(), FALSE) &&
      GetFileAttributesA(manager.c_str()) == INVALID_FILE_ATTRIBUTES) {
    reason = "the manager could not be copied to " + manager;
    return false;
  }
  const std::string twain = std::string(windows) + "\\twain_32";
  const std::string folder = twain + "\\Quendrix";
  // Both results are ignored, because a folder that already exists fails harmlessly. A real
  // failure shows up as the copy below failing.
  CreateDirectoryA(twain.c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string source = ProgramFolder() + "\\QRT4400X.ds";
  if (!CopyFileA(source.c_str(), (folder + "\\QRT4400X.ds").c_str(), FALSE)) {
    reason = "the source could not be copied from " + source;
    return false;
  }
  // Stored in the 32-bit view of HKEY_LOCAL_MACHINE, like the Options values.
  if (!WriteMachineString(kUninstallKey, "InstallLocation", ProgramFolder())) {
    reason = "the kit's folder could not be recorded";
    return false;
  }
  // SetPluginOption ignores WriteMachineString's result, so these two writes never make
  // installation fail.
  SetPluginOption("Simulate", "1");
  // The debug log in the data folder says what the source did when a test fails.
  SetPluginOption("DebugLog", "1");
  return true;
}

TwainSession::TwainSession(bool version2) : version2_(version2) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &PlainWindow;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QxTwainTestApp";
  // Only the first session in the process registers the class. Later calls fail because the class
  // exists, and CreateWindowA then uses the class that is already registered.
  RegisterClassA(&wc);
  window_ = CreateWindowA("QxTwainTestApp", "TWAIN test application", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                          nullptr, wc.hInstance, nullptr);
  // Shared by all sessions, so each one gets a distinct ProductName: "Test application 1", then
  // "Test application 2", and so on.
  static TW_UINT32 serial = 0;
  // Zero before MSG_OPENDSM. The manager writes the Id it assigns into app_ during that call.
  app_.Id = 0;
  app_.Version.MajorNum = 1;
  app_.Version.Language = TWLG_ENGLISH;
  app_.Version.Country = TWCY_USA;
  std::strcpy(app_.Version.Info, "test");
  // A version-2 session announces protocol 2.4 and a 1.x session announces 1.9.
  app_.ProtocolMajor = version2 ? 2 : 1;
  app_.ProtocolMinor = version2 ? 4 : 9;
  app_.SupportedGroups = DG_CONTROL | DG_IMAGE | (version2 ? DF_APP2 : 0);
  std::strcpy(app_.Manufacturer, "Test maker");
  std::strcpy(app_.ProductFamily, "Tests");
  std::snprintf(app_.ProductName, sizeof app_.ProductName, "Test application %lu",
                static_cast<unsigned long>(++serial));
}

TwainSession::~TwainSession() {
  // Each step runs only if its flag is still set. Disable and CloseSource clear their flags only
  // when they succeed.
  if (enabled_) Disable();
  if (sourceOpen_) CloseSource();
  if (managerOpen_) {
    HWND parent = window_;
    Manager(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
  }
  // Removes this session from the list so that Callback can no longer reach it once it is
  // destroyed.
  auto& sessions = Sessions();
  sessions.erase(std::remove_if(sessions.begin(), sessions.end(), [this](const auto& s) { return s.second == this; }),
                 sessions.end());
  if (window_) DestroyWindow(window_);
}

TW_UINT16 TwainSession::Manager(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  // Before OpenManager, or when the DLL has no DSM_Entry export, entry_ is null and every triplet
  // reports TWRC_FAILURE.
  return entry_ ? entry_(&app_, dest, dg, dat, msg, data) : TW_UINT16{TWRC_FAILURE};
}

bool TwainSession::OpenManager() {
  // Loaded by bare name through the standard DLL search order, which includes the system folder
  // that InstallForTests copies the manager into.
  dsm_.Reset(LoadLibraryA("TWAINDSM.dll"));
  if (!dsm_) return false;
  entry_ = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(dsm_.Get(), "DSM_Entry")));
  HWND parent = window_;
  if (Manager(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS) return false;
  managerOpen_ = true;
  // Registered only after MSG_OPENDSM, so app_.Id already holds the Id the manager assigned, which
  // is the key Callback matches against.
  Sessions().push_back({app_.Id, this});
  if (version2_) {
    // Size is set before MSG_GET is sent. If this step is skipped (a 1.x session), the memory_
    // function pointers stay null and Allocate, Free, Lock and Unlock fall back to the Global*
    // functions.
    memory_.Size = sizeof memory_;
    if (Manager(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &memory_) != TWRC_SUCCESS) return false;
  }
  return true;
}

bool TwainSession::FindSource() {
  TW_IDENTITY id{};
  // Walks the manager's list with GETFIRST and then GETNEXT until a call stops returning success.
  // The match is stored in source_ together with the Id the manager gave it.
  for (TW_UINT16 rc = Manager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
       rc = Manager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id)) {
    if (std::strcmp(id.ProductName, "QRT4400X Sensor") == 0) {
      source_ = id;
      return true;
    }
  }
  return false;
}

TW_UINT16 TwainSession::OpenSource() {
  const TW_UINT16 rc = Manager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
  if (rc != TWRC_SUCCESS) return rc;
  sourceOpen_ = true;
  if (version2_) {
    TW_CALLBACK callback{};
    // Registered only for version-2 sessions. A 1.x session leaves callbackRegistered_ false and
    // takes its messages in PumpFor.
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&TwainSession::Callback);
    callbackRegistered_ = Manager(&source_, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback) == TWRC_SUCCESS;
  }
  return rc;
}

TW_UINT16 TwainSession::CloseSource() {
  const TW_UINT16 rc = Manager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
  // A refused close, for example while the source is enabled, leaves sourceOpen_ set, so the
  // destructor tries again after Disable.
  if (rc == TWRC_SUCCESS) sourceOpen_ = false;
  return rc;
}

TW_UINT16 TwainSession::Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return Manager(&source_, dg, dat, msg, data);
}

TW_UINT16 TwainSession::Condition() {
  TW_STATUS status{};
  // Returns 0xffff when even the status request fails. OpenOnly turns that value into exit code
  // 1001.
  if (Manager(&source_, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) return 0xffff;
  return status.ConditionCode;
}

TW_UINT16 TwainSession::ManagerCondition() {
  TW_STATUS status{};
  if (Manager(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) return 0xffff;
  return status.ConditionCode;
}

TW_UINT16 TwainSession::Enable(bool showUI) {
  TW_USERINTERFACE ui{};
  ui.ShowUI = showUI ? TRUE : FALSE;
  ui.hParent = window_;
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  // Assigned from the result, so a failed Enable leaves enabled_ false.
  enabled_ = rc == TWRC_SUCCESS;
  return rc;
}

TW_UINT16 TwainSession::Disable() {
  TW_USERINTERFACE ui{};
  ui.hParent = window_;
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  if (rc == TWRC_SUCCESS) enabled_ = false;
  return rc;
}

// Static, because the manager calls a plain function; the session is found through the Sessions
// list.
TW_UINT16 TW_CALLINGSTYLE TwainSession::Callback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32, TW_UINT16,
                                                 TW_UINT16 msg, TW_MEMREF) {
  // The manager names the application in one of the two identities.
  for (const auto& s : Sessions())
    if ((dest && s.first == dest->Id) || (origin && s.first == origin->Id)) {
      s.second->received_.push_back(msg);
      return TWRC_SUCCESS;
    }
  // If neither identity matches and exactly one session exists, that session takes the message.
  // With several sessions and no match, the message is dropped. Success is returned in every case.
  if (Sessions().size() == 1) Sessions().front().second->received_.push_back(msg);
  return TWRC_SUCCESS;
}

void TwainSession::PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  // Empties the queue at least once even when ms is 0. Between passes it waits up to 50 ms for new
  // input.
  do {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Every message passes the source first while it is enabled, as the protocol asks.
      if (enabled_ && sourceOpen_) {
        TW_EVENT event{};
        event.pEvent = &m;
        if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT) {
          if (event.TWMessage != MSG_NULL) received_.push_back(event.TWMessage);
          continue;
        }
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    // The unsigned subtraction still gives the elapsed time when the tick count wraps around.
    if (GetTickCount() - start >= ms) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  } while (true);
}

bool TwainSession::WaitFor(TW_UINT16 msg, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // The queue is checked before pumping, so a message that has already arrived returns at once.
    // Only its first occurrence is removed and any other messages stay queued. The timeout is
    // measured in 50 ms slices.
    const auto found = std::find(received_.begin(), received_.end(), msg);
    if (found != received_.end()) {
      received_.erase(found);
      return true;
    }
    if (GetTickCount() - start > timeoutMs) return false;
    PumpFor(50);
  }
}

TW_HANDLE TwainSession::Allocate(TW_UINT32 size) {
  // Uses the manager's allocator when DAT_ENTRYPOINT supplied one; otherwise GlobalAlloc with
  // GHND, which gives moveable, zeroed memory.
  return memory_.DSM_MemAllocate ? memory_.DSM_MemAllocate(size) : GlobalAlloc(GHND, size);
}
void TwainSession::Free(TW_HANDLE h) {
  if (memory_.DSM_MemFree)
    memory_.DSM_MemFree(h);
  else
    GlobalFree(h);
}
// Every handle that is locked is unlocked through the same pair of functions, the manager's or the
// Global* ones.
void* TwainSession::Lock(TW_HANDLE h) { return memory_.DSM_MemLock ? memory_.DSM_MemLock(h) : GlobalLock(h); }
void TwainSession::Unlock(TW_HANDLE h) {
  if (memory_.DSM_MemUnlock)
    memory_.DSM_MemUnlock(h);
  else
    GlobalUnlock(h);
}

}  // namespace qx::testing
