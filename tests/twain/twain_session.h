#pragma once
// TwainSession: a TWAIN application of the tests' own, driving the standard source manager
// (TWAINDSM.dll) as any imaging program does: its own window, the manager opened on it, our
// source found and opened by its identity, messages from the source taken by the callback or by
// the event loop (DAT_EVENT, as a 1.x application does).
#include <windows.h>

#include <deque>
#include <string>

#include "common/win/handles.h"
#include "twain/protocol.h"

namespace qx::testing {

// Generous limits: the tests wait for events, these only end a test that would hang.
inline constexpr DWORD kEventTimeoutMs = 60000;

// The test program's folder (where the build put the source, the plug-in and the libraries).
std::string ProgramFolder();

// Puts the manager into the system folder and our source under twain_32, records the kit's
// folder as the setup does, and sets the plug-in's Options value `name`. Returns false with
// the reason on failure.
bool InstallForTests(std::string& reason);
void SetPluginOption(const char* name, const char* value);

class TwainSession {
 public:
  // `version2`: announce DF_APP2 and take messages by callback; otherwise a 1.x application
  // that takes them through DAT_EVENT.
  explicit TwainSession(bool version2 = true);
  ~TwainSession();
  TwainSession(const TwainSession&) = delete;
  TwainSession& operator=(const TwainSession&) = delete;

  bool OpenManager();
  // Finds our source among those the manager lists; false when it is not there.
  bool FindSource();
  TW_UINT16 OpenSource();
  TW_UINT16 CloseSource();
  // A triplet to the open source.
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  // The source's condition code (DAT_STATUS), read after a triplet.
  TW_UINT16 Condition();
  // The manager's condition code (after a failed open: the source's).
  TW_UINT16 ManagerCondition();
  TW_UINT16 Enable(bool showUI);
  TW_UINT16 Disable();
  // Pumps messages until the source sends `msg` (MSG_XFERREADY, MSG_CLOSEDSREQ); false when
  // it does not within the limit.
  bool WaitFor(TW_UINT16 msg, DWORD timeoutMs = kEventTimeoutMs);
  // Messages the source sent that no WaitFor took yet.
  const std::deque<TW_UINT16>& Received() const { return received_; }
  void PumpFor(DWORD ms);

  const TW_IDENTITY& Source() const { return source_; }
  HWND Window() const { return window_; }
  bool SourceOpen() const { return sourceOpen_; }
  bool CallbackRegistered() const { return callbackRegistered_; }

  // Memory as the manager hands it out.
  TW_HANDLE Allocate(TW_UINT32 size);
  void Free(TW_HANDLE h);
  void* Lock(TW_HANDLE h);
  void Unlock(TW_HANDLE h);

 private:
  static TW_UINT16 TW_CALLINGSTYLE Callback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                                            TW_UINT16 msg, TW_MEMREF data);
  TW_UINT16 Manager(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

  bool version2_;
  win::UniqueModule dsm_;
  DSMENTRYPROC entry_ = nullptr;
  TW_ENTRYPOINT memory_{};
  HWND window_ = nullptr;
  TW_IDENTITY app_{};
  TW_IDENTITY source_{};
  bool managerOpen_ = false;
  bool sourceOpen_ = false;
  bool enabled_ = false;
  bool callbackRegistered_ = false;
  std::deque<TW_UINT16> received_;
};

}  // namespace qx::testing
