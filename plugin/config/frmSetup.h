#pragma once
// frmSetup: the plug-in's modal settings window. It edits only its own controls and public
// members; the setup session fills it from PluginSettings before it opens and copies the values
// back after OK. What it needs of the controller (sensor enumeration, image import, the desktop
// folder, the enhancement settings, SetupActive) goes through SetupHost.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/win/dialog_parts.h"
#include "outside/browse_button/browse_button.h"
#include "plugin/config/devices.h"
#include "plugin/config/setup_host.h"
#include "plugin/config/setup_rules.h"

namespace qx::config {

inline constexpr const char* kSetupClass = "QxSetup";

// The controls' child IDs, in tab order.
enum SetupControl : int {
  Label2 = 200,  // "Corner color"
  cboColor,
  Label7,  // "Bitdepth of delivered image"
  cboBits,
  chkEnhance,
  chksavePreview,
  cmdEnhance,
  BrowseButton1,
  cmdHW,
  BrowseButton2,
  Label1,  // "Detected sensors"
  lstDevices,
  chkLog,
  chkVisible,
  cmdHelp,
  AboutButton,
  OKButton = IDOK,
  CancelButton = IDCANCEL,
  fraImageOptions = 300,
  fraSensorOptions,
  fraPluginOptions,
};

// Opens the help file in the HTML Help viewer at a context; true when a viewer came up.
using HelpFunction = std::function<bool(HWND owner, const std::string& file, std::uint32_t context)>;

class frmSetup : public win::FittedDialog, private browse::BrowseButtonEvents {
 public:
  explicit frmSetup(SetupHost& host);
  ~frmSetup() override;

  // Loading: controls, translation, title, DialogService, browse captions, height, cboColor.
  // The window stays hidden. False when it could not be made.
  bool Load();
  bool Loaded() const { return Handle() != nullptr; }
  // Shows the dialog modally owned by `owner`; returns when it is hidden or unloaded.
  void ShowModal(HWND owner);
  // Destroys the window (trace "frmSetup Unload").
  void Unload();

  bool pressedOK() const { return pressedOK_; }
  std::int16_t PluginVisible() const { return pluginVisible_; }
  void SetPluginVisible(std::int16_t visible);
  std::int16_t PluginVerbose = 0;
  std::int16_t PluginAutoStart = 0;
  cDevices oDevsTemp;
  std::int32_t mIncThresh = 440;
  std::int32_t mEndThresh = 437;
  std::int32_t mIntTime = 500;

  // The controls the setup flow fills and reads.
  void FillDeviceList();  // lstDevices from oDevsTemp, nothing selected
  void FillBits(int selectedIndex);
  int BitsIndex() const;
  void SetCornerColorIndex(int index);  // -1: no selection
  int CornerColorIndex() const;
  void SetCheck(SetupControl box, bool checked);
  bool Checked(SetupControl box) const;
  HWND Control(SetupControl id) const { return GetDlgItem(Handle(), id); }

  // Replaces the HTML Help viewer (tests).
  void SetHelpFunction(HelpFunction help) { help_ = std::move(help); }
  browse::BrowseButton& Browse(int which) { return which == 1 ? browse1_ : browse2_; }

  // The button actions, as a click runs them.
  void AdvancedSensorSettings();
  void Help();
  void About();

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void CreateControls();
  SIZE Layout() override;
  void Hide();
  void BeforeOpen(browse::BrowseButton& button) override;
  void FilesSelected(browse::BrowseButton& button, const std::vector<std::string>& paths) override;
  void AddCalibrationFiles(const std::vector<std::string>& paths);

  SetupHost& host_;
  browse::BrowseButton browse1_;
  browse::BrowseButton browse2_;
  HelpFunction help_;
  bool pressedOK_ = false;
  std::int16_t pluginVisible_ = 0;
};

// The HTML Help viewer (hhctrl.ocx) at a context of `file`.
bool ShowHtmlHelpContext(HWND owner, const std::string& file, std::uint32_t context);

}  // namespace qx::config
