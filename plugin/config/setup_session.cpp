/*
 * Runs the setup dialog's life over PluginSettings. Load makes the form, turns SetupActive on and
 * fills the form; Show runs it modally and, after OK, applies the values and saves them; Unload
 * tears everything down. active_ records whether SetupActive was turned on, so Unload, which the
 * destructor also calls, turns it off once and only after Load got that far.
 */
#include "plugin/config/setup_session.h"

#include "plugin/config/settings_win32.h"
#include "plugin/config/setup_rules.h"

namespace qx::config {

bool SetupSession::Load() {
  // A second Load while a form exists does nothing and reports success.
  if (form_) return true;
  const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  form_ = std::make_unique<frmSetup>(host_);
  // On failure the previous cursor comes back and SetupActive stays off.
  if (!form_->Load()) {
    form_.reset();
    SetCursor(previous);
    return false;
  }
  host_.SetSetupActive(true);
  active_ = true;
  const PluginSettingsRecord& s = PluginSettings();
  const SetupValues v = SetupValuesFrom(s);
  form_->mEndThresh = v.Sensor.EndThreshold;
  form_->mIntTime = v.Sensor.IntegrationTime;
  form_->mIncThresh = v.Sensor.IncidentThreshold;
  form_->oDevsTemp = cDevices();
  host_.EnumerateSensors(form_->oDevsTemp);
  // The enumeration processes messages: a close meanwhile destroys the dialog's window.
  if (!form_->Loaded()) return false;
  form_->FillDeviceList();
  form_->PluginVerbose = v.Verbose;
  form_->SetPluginVisible(v.Visible);
  form_->PluginAutoStart = v.AutoStart;
  form_->FillBits(v.BitsIndex);
  form_->SetCheck(chkLog, v.DebugLog);
  form_->SetCornerColorIndex(v.CornerColorIndex);
  form_->SetCheck(chksavePreview, v.SavePreview);
  form_->SetCheck(chkEnhance, v.Enhance);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  return true;
}

SetupOutcome SetupSession::Show(HWND owner) {
  SetupOutcome outcome;
  if (!form_) return outcome;
  form_->ShowModal(owner);
  // Cancel, or a window destroyed while it was shown, leaves the settings untouched and returns
  // PressedOK false.
  if (!form_->Loaded() || !form_->pressedOK()) return outcome;
  SetupValues v;
  v.CornerColorIndex = form_->CornerColorIndex();
  v.BitsIndex = form_->BitsIndex();
  v.Sensor = {form_->mIncThresh, form_->mEndThresh, form_->mIntTime};
  v.Verbose = form_->PluginVerbose;
  v.Visible = form_->PluginVisible();
  v.AutoStart = form_->PluginAutoStart;
  v.SavePreview = form_->Checked(chksavePreview);
  v.Enhance = form_->Checked(chkEnhance);
  v.DebugLog = form_->Checked(chkLog);
  outcome.PressedOK = true;
  outcome.VisibleChanged = ApplySetupValues(v, PluginSettings());
  // Saving comes after applying, so the registry receives the dialog's values.
  SaveSettings();
  return outcome;
}

void SetupSession::Unload() {
  if (form_) {
    form_->Unload();
    form_.reset();
  }
  if (active_) {
    active_ = false;
    host_.SetSetupActive(false);
  }
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

}  // namespace qx::config
