#pragma once
// The setup session: the part of the controller's setup sequence that concerns the setup
// dialog, as three calls the controller makes around its own steps.
//   Load():    loads the dialog (hourglass), SetupActive on, fills it from PluginSettings and a
//              fresh enumeration of the sensors;
//   Show():    shows it modally owned by the main window; after OK copies every value back into
//              PluginSettings and saves them;
//   Unload():  unloads the dialog, SetupActive off, normal cursor.
// All on the user-interface thread. Show() processes messages while the dialog is open; the
// session must not be destroyed or unloaded from inside them (the controller's setup sequence
// is marked busy meanwhile).
#include <windows.h>

#include <memory>

#include "plugin/config/frmSetup.h"
#include "plugin/config/setup_host.h"

namespace qx::config {

struct SetupOutcome {
  bool PressedOK = false;
  bool VisibleChanged = false;  // the controller shows or hides its main window
};

class SetupSession {
 public:
  explicit SetupSession(SetupHost& host) : host_(host) {}
  ~SetupSession() { Unload(); }
  SetupSession(const SetupSession&) = delete;
  SetupSession& operator=(const SetupSession&) = delete;

  // False when the dialog could not be made (SetupActive is then left off).
  bool Load();
  SetupOutcome Show(HWND owner);
  void Unload();

  // The loaded dialog (null when none), for the controller's diagnostics and the tests.
  frmSetup* Form() const { return form_.get(); }

 private:
  SetupHost& host_;
  std::unique_ptr<frmSetup> form_;
  bool active_ = false;
};

}  // namespace qx::config
