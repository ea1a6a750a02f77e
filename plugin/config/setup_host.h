#pragma once
// What the setup dialog needs from the controller. The controller implements it and hands it
// to the setup session; the dialog never reaches into the controller otherwise.
#include <windows.h>

#include <string>

#include "plugin/config/devices.h"
#include "plugin/config/frmAbout.h"

namespace qx::config {

class SetupHost {
 public:
  virtual ~SetupHost() = default;
  // The dispatcher's SetupActive (the host is told through the status).
  virtual void SetSetupActive(bool active) = 0;
  // Fills the empty `list` with the attached sensors (the sensor-list enumeration over the
  // controller's sensor component).
  virtual void EnumerateSensors(cDevices& list) = 0;
  // Treats the raw file as a newly captured image (the image queue).
  virtual void ImportFromfile(const std::string& path) = 0;
  // The user's desktop folder as the connection provider reports it (sfDeskTop); empty when
  // unknown.
  virtual std::string DesktopFolder() = 0;
  // Creates the enhancement object, opens its settings dialog over `owner` and releases it.
  virtual void ShowEnhancementSettings(HWND owner) = 0;
  // What the About box shows of the program.
  virtual AboutInfo About() = 0;
};

}  // namespace qx::config
