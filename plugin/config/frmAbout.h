#pragma once
// frmAbout: product name, version, rights line, the sensor libraries next to the program and
// the way to the System Information tool. Shown modally; OK closes it.
#include <windows.h>

#include <string>
#include <vector>

#include "common/win/handles.h"
#include "common/win/window.h"

namespace qx::config {

inline constexpr const char* kAboutClass = "QxAbout";
inline constexpr std::int32_t kAboutTitleTextId = 5100;
// The sentence after the simulation's marker when the sensors are simulated.
inline constexpr std::int32_t kAboutSimulatedTextId = 5110;

struct AboutInfo {
  std::string ProgramFolder;
  int Major = 0;
  int Minor = 0;
  int Revision = 0;
  bool Simulated = false;  // the sensors are the simulation's
};

class frmAbout : private win::Window {
 public:
  explicit frmAbout(AboutInfo info) : info_(std::move(info)) {}
  // Shows the box modally over `owner` and returns when it is closed.
  void ShowModal(HWND owner);

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnDpiChanged() override;
  void CreateControls();
  // Places the controls at the window's dpi and sizes the window to them; its top left stays.
  void Layout();
  // The client height in the 96-dpi layout: taller by a line when the sensors are simulated.
  int ClientHeight() const;

  // A control and where it lies in the 96-dpi layout.
  struct Placed {
    HWND Control;
    int X, Y, Width, Height;
  };

  AboutInfo info_;
  win::UniqueFont font_;  // the system font made for the window's dpi
  std::vector<Placed> placed_;
};

// What lbl_DLLInfo shows when neither library lies next to the program (its design text).
inline constexpr const char* kNoLibraries = "(none)";

// The text of lbl_DLLInfo: one line per sensor library in `folder`, else kNoLibraries. With
// `simulated`, the simulated sensor library of the kit's folder ("Kit\TKRUSBSim.dll") as well.
std::string LibraryInfo(const std::string& folder, bool simulated = false);

// Starts the System Information tool, or says that it is unavailable.
void StartSysInfo();

// Value `SubKeyRef` of `KeyRoot\Keyname` as text; false (and `KeyVal` empty) when the key cannot
// be opened with full access or the value cannot be read.
bool GetKeyValue(HKEY KeyRoot, const std::string& Keyname, const std::string& SubKeyRef, std::string& KeyVal);

}  // namespace qx::config
