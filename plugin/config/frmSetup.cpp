/*
 * Runs the plug-in's settings dialog. Load creates and translates the controls, sizes the window
 * to measured text through Layout, and fills the corner-colour list. ShowModal then loops until
 * OK, Cancel or the frame's close hides the window. HandleMessage sends button clicks to the host
 * (enhancement settings), to the advanced-sensor value loop, to help or to About. The two browse
 * buttons call back BeforeOpen for their folder and filter, and FilesSelected either imports raw
 * images or copies calibration files and refreshes the sensor list. pressedOK_ and pluginVisible_
 * hold the outcome the caller reads after the window hides.
 */
#include "plugin/config/frmSetup.h"

#include <vector>

#include "common/win/dialog_parts.h"
#include "common/win/dpi.h"
#include "common/win/file_paths.h"
#include "common/win/handles.h"
#include "common/win/twips.h"
#include "outside/browse_button/file_list.h"
#include "outside/sensor/sensor_component.h"
#include "outside/value_input/value_input_dialog.h"
#include "plugin/config/debug_log.h"
#include "plugin/config/language_win32.h"
#include "plugin/config/settings_win32.h"
#include "plugin/config/setup_texts.h"
#include "plugin/config/ui_context.h"
#include "plugin/protocol/mdlTrace.h"

namespace qx::config {

namespace {

// Pixels of the 96-dpi layout (scaled to the window's dpi); margin and gap: win::SpacingFor.
constexpr int kFramePad = 10;
// Minimum combo width in 96-dpi pixels. Layout widens the combos for longer item texts and then
// stretches them to the frame.
constexpr int kMinComboWidth = 150;
// The sensor list is this many text lines tall, plus 8 px.
constexpr int kListLines = 5;
// The dialog's inner height ends this far below the OK button.
constexpr int kBelowOkTwips = 120;
// Help contexts tried in this order; Help stops at the first that opens the viewer.
constexpr std::uint32_t kHelpContexts[] = {20, 0, 10};
// Private message posted on activation so the topmost change runs after activation has finished.
constexpr UINT kMakeTopmost = WM_APP + 1;

int Larger(int a, int b) { return a > b ? a : b; }

// Text width plus 24 px at 96 dpi, leaving room for the check box glyph and its gap.
int CheckWidth(HWND box) { return win::MeasureText(box, win::WindowTextOf(box)).cx + win::Scale(box, 24); }

// An empty translation falls back to the built-in English text.
std::string TextOr(std::int32_t id, const char* fallback) {
  std::string text = GetText(id);
  return text.empty() ? std::string(fallback) : text;
}

// Case-insensitive comparison of the text only; two paths count as the same file only when their
// strings match apart from case.
bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

}  // namespace

bool ShowHtmlHelpContext(HWND owner, const std::string& file, std::uint32_t context) {
  using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
  constexpr UINT kHelpContext = 0x000F;  // HH_HELP_CONTEXT
  // Loaded once and kept: the viewer's windows live on in this process after the call.
  static HMODULE viewer = LoadLibraryA("hhctrl.ocx");
  if (!viewer) return false;
  const auto htmlHelp =
      reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpA")));
  // A missing HtmlHelpA export, or a null window returned from it, both mean false, so Help goes
  // on to the next context.
  return htmlHelp && htmlHelp(owner, file.c_str(), kHelpContext, context) != nullptr;
}

// Both browse buttons report their events to this dialog. Help goes to the real viewer unless
// SetHelpFunction replaces it.
frmSetup::frmSetup(SetupHost& host) : host_(host), help_(&ShowHtmlHelpContext) {
  browse1_.Advise(this);
  browse2_.Advise(this);
}

frmSetup::~frmSetup() { Destroy(); }

bool frmSetup::Load() {
  // Calling Load again on a loaded dialog changes nothing.
  if (Loaded()) return true;
  // With the plug-in's window visible the dialog stays on top: it is created topmost and made
  // topmost again on each activation.
  const DWORD topmost = PluginSettings().Visible == 1 ? WS_EX_TOPMOST : 0;
  // Created hidden at a placeholder size; Fit later sets the real size and centres the window.
  if (!Create({kSetupClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), LoadCursor(nullptr, IDC_ARROW)},
              "Dialog Caption", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
              WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | topmost, {0, 0, 100, 100, nullptr}))
    return false;
  // The window's tag is the translated title; TranslateWindow applies it below.
  SetTag(Handle(), setup_text::Title);
  CreateControls();
  // 1. Translate, then the title with OEMName; 2. DialogService; 3. browse captions;
  // 4. the height below OK (Layout); 5. the corner colours.
  TranslateWindow(Handle());
  // Translation can end with the window gone; the rest of loading needs it.
  if (!Loaded()) return false;
  // Appends a space and OEMName to the translated title.
  SetWindowTextA(Handle(), (win::WindowTextOf(Handle()) + " " + PluginSettings().OEMName).c_str());
  if (Ui().Dialogs) Ui().Dialogs->PrepareWindow(Handle());
  browse1_.SetCaption(GetText(setup_text::ImportImages));
  browse2_.SetCaption(GetText(setup_text::AddCalibration));
  // Every control, the browse buttons too, in the dialog font made for the window's dpi.
  Fit(win::DialogPlace::Centred);
  // The colour list is filled after Fit. This does not matter for sizing, because Layout measures
  // these texts through GetText rather than from the combo.
  HWND color = Control(cboColor);
  SendMessageA(color, CB_RESETCONTENT, 0, 0);
  for (std::int32_t id : {setup_text::ColorBlack, setup_text::ColorGrey, setup_text::ColorUnchanged})
    SendMessageA(color, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetText(id).c_str()));
  SendMessageA(color, CB_SETCURSEL, 0, 0);
  return true;
}

void frmSetup::CreateControls() {
  HWND h = Handle();
  // A tag of 0 means the control's text is not translated; it is used for the combos and the list,
  // which get their content elsewhere.
  const auto add = [&](const char* cls, const char* text, DWORD style, int id, std::int32_t tag, DWORD ex = 0) {
    HWND w = win::AddChild(h, cls, text, style, id, ex);
    if (tag) SetTag(w, tag);
    return w;
  };
  // The frames come first, so that they lie below the controls they group.
  add("BUTTON", "Image options", BS_GROUPBOX, fraImageOptions, setup_text::ImageOptions);
  add("BUTTON", "Sensor options", BS_GROUPBOX, fraSensorOptions, setup_text::SensorOptions);
  add("BUTTON", "Plugin Options", BS_GROUPBOX, fraPluginOptions, setup_text::PluginOptions);
  // Then the controls in tab order.
  add("STATIC", "Corner color", SS_LEFT | SS_NOPREFIX, Label2, setup_text::CornerColor);
  add("COMBOBOX", "", WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, cboColor, 0);
  add("STATIC", "Bitdepth of delivered image", SS_LEFT | SS_NOPREFIX, Label7, setup_text::BitDepth);
  add("COMBOBOX", "", WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, cboBits, 0);
  add("BUTTON", "Apply image enhancements", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, chkEnhance,
      setup_text::ApplyEnhance);
  add("BUTTON", "Save image enhancement preview image", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, chksavePreview,
      setup_text::SavePreview);
  add("BUTTON", "Image enhancement options", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, cmdEnhance,
      setup_text::EnhanceOptions);
  // The browse buttons are created by their own component with an empty caption; each is tagged
  // only if it was created.
  if (browse1_.Create(h, BrowseButton1, "")) SetTag(browse1_.Handle(), setup_text::ImportImages);
  add("BUTTON", "Advanced sensor settings", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, cmdHW, setup_text::AdvancedSensor);
  if (browse2_.Create(h, BrowseButton2, "")) SetTag(browse2_.Handle(), setup_text::AddCalibration);
  add("STATIC", "Detected sensors. ", SS_LEFT | SS_NOPREFIX, Label1, setup_text::DetectedSensors);
  add("LISTBOX", "", WS_TABSTOP | WS_GROUP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, lstDevices, 0,
      WS_EX_CLIENTEDGE);
  add("BUTTON", "Enable debug log", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, chkLog, setup_text::DebugLog);
  add("BUTTON", "Plugin Window Visible", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, chkVisible,
      setup_text::WindowVisible);
  add("BUTTON", "Help", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, cmdHelp, setup_text::Help);
  add("BUTTON", "About...", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, AboutButton, setup_text::About);
  add("BUTTON", "OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, OKButton, setup_text::Ok);
  add("BUTTON", "Cancel", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, CancelButton, setup_text::Cancel);
}

// Three frames stacked, each as wide as the widest content measured in the dialog's font (so a
// longer translation widens the dialog instead of being cut); the buttons below them.
SIZE frmSetup::Layout() {
  // Margin, gap and line height come from the dialog font as measured on the OK button, so the
  // whole layout follows the font and the dpi.
  const auto [margin, gap, line] = win::SpacingFor(Handle(), Control(OKButton));
  const int framePad = Scale(kFramePad);
  const int rowHeight = line + Scale(10);
  const int buttonHeight = line + Scale(12);
  const int frameTop = line + Scale(6);

  int labelWidth = Larger(win::MeasureText(Control(Label2), win::WindowTextOf(Control(Label2))).cx,
                          win::MeasureText(Control(Label7), win::WindowTextOf(Control(Label7))).cx);
  int comboWidth = Scale(kMinComboWidth);
  // Each item text plus 40 px at 96 dpi, to make room for the drop-down arrow.
  for (std::int32_t id : {setup_text::ColorBlack, setup_text::ColorGrey, setup_text::ColorUnchanged, setup_text::Bits8,
                          setup_text::Bits12, setup_text::Bits16})
    comboWidth = Larger(comboWidth, win::MeasureText(Control(cboColor), GetText(id)).cx + Scale(40));
  const int imageButtons = win::ButtonWidth(Control(cmdEnhance)) + gap + win::ButtonWidth(Control(BrowseButton1));
  const int sensorButtons = win::ButtonWidth(Control(cmdHW)) + gap + win::ButtonWidth(Control(BrowseButton2));
  // A sample device line sets the list's width and, further down, its horizontal scroll extent.
  const int listWidth =
      win::MeasureText(Control(lstDevices), "0 Q44005, Serial No: 0000000000, Size #2, Cal: YES").cx + Scale(30);
  int inner = labelWidth + gap + comboWidth;
  // inner is the widest content of any frame, and every frame uses it.
  for (int w : std::initializer_list<int>{
           CheckWidth(Control(chkEnhance)), CheckWidth(Control(chksavePreview)), imageButtons, sensorButtons, listWidth,
           static_cast<int>(win::MeasureText(Control(Label1), win::WindowTextOf(Control(Label1))).cx),
           CheckWidth(Control(chkLog)), CheckWidth(Control(chkVisible))})
    inner = Larger(inner, w);
  const int bottomButtons = win::ButtonWidth(Control(cmdHelp)) + win::ButtonWidth(Control(AboutButton)) +
                            2 * Larger(win::ButtonWidth(Control(OKButton)), win::ButtonWidth(Control(CancelButton))) +
                            4 * gap;
  // The frames add framePad on each side. Requiring this much makes the frames at least as wide as
  // the bottom row with four gaps, so at least two gaps lie between About and OK. Example: Help,
  // About, OK and Cancel at 75 each with gap 6 give 324, so inner is at least 304.
  inner = Larger(inner, bottomButtons - 2 * framePad);
  const int frameWidth = inner + 2 * framePad;
  const int x = margin + framePad;
  // Stretches the combos so they end at the frame's inner right edge, whatever made inner wide.
  comboWidth = inner - labelWidth - gap;

  // Image options
  int y = margin;
  const int imageTop = y;
  y += frameTop;
  win::Place(Control(Label2), x, y + (rowHeight - line) / 2, labelWidth, line);
  // A drop-down list combo's height includes its open list; the extra 120 px at 96 dpi is that
  // list.
  win::Place(Control(cboColor), x + labelWidth + gap, y, comboWidth, rowHeight + Scale(120));
  y += rowHeight + gap;
  win::Place(Control(Label7), x, y + (rowHeight - line) / 2, labelWidth, line);
  win::Place(Control(cboBits), x + labelWidth + gap, y, comboWidth, rowHeight + Scale(120));
  y += rowHeight + gap;
  win::Place(Control(chkEnhance), x, y, inner, rowHeight);
  y += rowHeight;
  win::Place(Control(chksavePreview), x, y, inner, rowHeight);
  y += rowHeight + gap;
  win::Place(Control(cmdEnhance), x, y, win::ButtonWidth(Control(cmdEnhance)), buttonHeight);
  win::Place(Control(BrowseButton1), x + win::ButtonWidth(Control(cmdEnhance)) + gap, y,
             win::ButtonWidth(Control(BrowseButton1)), buttonHeight);
  // Each frame reaches from its top to the padding below its last control.
  y += buttonHeight + framePad;
  win::Place(Control(fraImageOptions), margin, imageTop, frameWidth, y - imageTop);

  // Sensor options
  y += gap;
  const int sensorTop = y;
  y += frameTop;
  win::Place(Control(cmdHW), x, y, win::ButtonWidth(Control(cmdHW)), buttonHeight);
  win::Place(Control(BrowseButton2), x + win::ButtonWidth(Control(cmdHW)) + gap, y,
             win::ButtonWidth(Control(BrowseButton2)), buttonHeight);
  y += buttonHeight + gap;
  win::Place(Control(Label1), x, y, inner, line);
  y += line + Scale(3);
  const int listHeight = kListLines * line + Scale(8);
  win::Place(Control(lstDevices), x, y, inner, listHeight);
  // Lines wider than the list scroll horizontally instead of being cut off.
  SendMessageA(Control(lstDevices), LB_SETHORIZONTALEXTENT, listWidth, 0);
  y += listHeight + framePad;
  win::Place(Control(fraSensorOptions), margin, sensorTop, frameWidth, y - sensorTop);

  // Plugin options
  y += gap;
  const int pluginTop = y;
  y += frameTop;
  win::Place(Control(chkLog), x, y, inner, rowHeight);
  y += rowHeight;
  win::Place(Control(chkVisible), x, y, inner, rowHeight);
  y += rowHeight + framePad;
  win::Place(Control(fraPluginOptions), margin, pluginTop, frameWidth, y - pluginTop);

  // Buttons: Help and About on the left, OK and Cancel on the right.
  y += gap + Scale(4);
  const int right = margin + frameWidth;
  const int okWidth = Larger(win::ButtonWidth(Control(OKButton)), win::ButtonWidth(Control(CancelButton)));
  win::Place(Control(cmdHelp), margin, y, win::ButtonWidth(Control(cmdHelp)), buttonHeight);
  win::Place(Control(AboutButton), margin + win::ButtonWidth(Control(cmdHelp)) + gap, y,
             win::ButtonWidth(Control(AboutButton)), buttonHeight);
  // OK and Cancel share the wider of their two widths and are right-aligned to the frames' right
  // edge.
  win::Place(Control(CancelButton), right - okWidth, y, okWidth, buttonHeight);
  win::Place(Control(OKButton), right - 2 * okWidth - gap, y, okWidth, buttonHeight);
  const int okBottom = y + buttonHeight;
  // Returns the client size. The height ends 120 twips (8 px at 96 dpi) below the OK button.
  return {right + margin, okBottom + win::TwipsToPixels(Handle(), kBelowOkTwips)};
}

void frmSetup::ShowModal(HWND owner) {
  if (!Loaded()) return;
  // Reset for each showing; only the OK button sets it again.
  pressedOK_ = false;
  if (GetWindow(Handle(), GW_OWNER) != owner) {
    // For a popup window, GWLP_HWNDPARENT sets the owner. Topmost is applied again after the owner
    // changes when the plug-in window is visible.
    SetWindowLongPtrA(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    if (PluginSettings().Visible == 1)
      SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  SetFocus(Control(cboColor));
  // The loop ends when the window is destroyed or hidden. OK, Cancel and WM_CLOSE all only hide
  // it.
  win::RunModal(Handle(), owner, [this] { return !Loaded() || !IsWindowVisible(Handle()); });
}

void frmSetup::Unload() {
  if (Loaded()) Destroy();
}

void frmSetup::Hide() {
  if (Loaded()) ShowWindow(Handle(), SW_HIDE);
}

void frmSetup::SetPluginVisible(std::int16_t visible) {
  pluginVisible_ = visible;
  // Keeps the stored value and the check box in step. Clicking the box updates the value through
  // WM_COMMAND.
  SetCheck(chkVisible, visible != 0);
}

void frmSetup::FillDeviceList() {
  HWND list = Control(lstDevices);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // Sensors of the integrator's kit's simulation are named as such here too.
  const bool simulated = host_.About().Simulated;
  for (const auto& device : oDevsTemp.Members()) {
    const std::string line = simulated ? sensor::MarkedSimulated(DeviceLine(*device)) : DeviceLine(*device);
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // Each item carries its DeviceID. A failed add returns a negative value and is skipped.
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), device->DeviceID);
  }
  // An index of -1 clears the selection.
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void frmSetup::FillBits(int selectedIndex) {
  HWND bits = Control(cboBits);
  SendMessageA(bits, CB_RESETCONTENT, 0, 0);
  for (std::int32_t id : {setup_text::Bits8, setup_text::Bits12, setup_text::Bits16})
    SendMessageA(bits, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetText(id).c_str()));
  // Items are added in the order 8, 12, 16 bits, so indexes 0, 1 and 2 mean those depths.
  SendMessageA(bits, CB_SETCURSEL, static_cast<WPARAM>(selectedIndex), 0);
}

int frmSetup::BitsIndex() const { return static_cast<int>(SendMessageA(Control(cboBits), CB_GETCURSEL, 0, 0)); }

void frmSetup::SetCornerColorIndex(int index) {
  SendMessageA(Control(cboColor), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int frmSetup::CornerColorIndex() const {
  const LRESULT at = SendMessageA(Control(cboColor), CB_GETCURSEL, 0, 0);
  // CB_ERR, meaning no selection, becomes -1, the same value SetCornerColorIndex accepts for none.
  return at == CB_ERR ? -1 : static_cast<int>(at);
}

void frmSetup::SetCheck(SetupControl box, bool checked) {
  SendMessageA(Control(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool frmSetup::Checked(SetupControl box) const { return SendMessageA(Control(box), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void frmSetup::AdvancedSensorSettings() {
  SensorParameters values{mIncThresh, mEndThresh, mIntTime};
  // Each pass builds a new dialog from `values`. Only Cancelled or Stored leave the loop.
  for (;;) {
    value_input::ValueInputDialog dialog;
    dialog.Title = TextOr(setup_text::AdvancedSensor, "Advanced sensor settings");
    dialog.OkCaption = TextOr(setup_text::Ok, "OK");
    dialog.CancelCaption = TextOr(setup_text::Cancel, "Cancel");
    dialog.AddTextField("K1", "Incident Threshold", std::to_string(values.IncidentThreshold));
    dialog.AddTextField("K2", "End Threshold", std::to_string(values.EndThreshold));
    dialog.AddTextField("K3", "Integration Time", std::to_string(values.IntegrationTime));
    dialog.AddCheckField("K4", "Default values", false);
    const int result = dialog.ShowModal(Handle());
    // The settings window can be destroyed while the value dialog is open; after that, nothing
    // else is touched.
    if (!Loaded()) return;
    switch (ApplySensorDialog(result == value_input::kResultOk, dialog.Checked("K4"), dialog.Text("K1"),
                              dialog.Text("K2"), dialog.Text("K3"), values)) {
      case SensorDialogOutcome::Cancelled: return;
      case SensorDialogOutcome::Stored:
        mIncThresh = values.IncidentThreshold;
        mEndThresh = values.EndThreshold;
        mIntTime = values.IntegrationTime;
        return;
      // Stores the defaults that ApplySensorDialog put into `values`, then shows them in a new
      // pass.
      case SensorDialogOutcome::Defaults:
        mIncThresh = values.IncidentThreshold;
        mEndThresh = values.EndThreshold;
        mIntTime = values.IntegrationTime;
        break;  // opens again, showing the defaults
      case SensorDialogOutcome::NotNumeric:
        MessageBoxA(Handle(), kOnlyNumericMessage, PluginSettings().OEMName.c_str(), MB_OK | MB_ICONINFORMATION);
        // The message box can also outlive the window.
        if (!Loaded()) return;
        break;  // opens again with the values it had
    }
  }
}

void frmSetup::Help() {
  const std::string& file = TheLanguages().HelpFile();
  // Does nothing when there is no help file, the file does not exist, or no help function is set.
  if (file.empty() || !win::IsFile(file) || !help_) return;
  for (std::uint32_t context : kHelpContexts)
    if (help_(Handle(), file, context)) return;
}

void frmSetup::About() {
  // Opens modally over this window with the host's program details and simulation flag.
  frmAbout about(host_.About());
  about.ShowModal(Handle());
}

void frmSetup::BeforeOpen(browse::BrowseButton& button) {
  // The first button imports raw images starting in the data folder; the second picks calibration
  // files starting on the desktop.
  if (&button == &browse1_) {
    button.InitialFolder = PluginSettings().DataFolder;
    // The filter text is the translated description followed by the pattern, separated by |.
    button.Filter = GetText(setup_text::RawImages) + " (*.RAW)|*.RAW";
  } else {
    button.InitialFolder = host_.DesktopFolder();
    button.Filter = GetText(setup_text::CalibrationFiles) + " (*.CAL)|*.CAL";
  }
}

void frmSetup::FilesSelected(browse::BrowseButton& button, const std::vector<std::string>& paths) {
  if (!Loaded()) return;  // closed while the file dialog was open (the program is closing)
  if (&button == &browse1_) {
    // Images are imported one at a time, in the order they were chosen.
    for (const std::string& path : paths) host_.ImportFromfile(path);
  } else {
    AddCalibrationFiles(paths);
  }
}

// Copies each file into the data folder (overwriting), rebuilds the sensor list and says what
// was copied and what not. A file that cannot be copied is logged with the reason and named as
// not copied, so the message never claims a copy that did not happen; with any failure the
// message is a warning.
void frmSetup::AddCalibrationFiles(const std::vector<std::string>& paths) {
  const std::string folder = PluginSettings().DataFolder;
  std::vector<std::string> copied;
  std::vector<std::string> failed;
  for (const std::string& path : paths) {
    // Target: the data folder joined with the file's name.
    const std::string target = browse::JoinPath(folder, FileNameOf(path));
    // A file already in the data folder counts as copied without being copied. FALSE lets
    // CopyFileA overwrite an existing target.
    if (SamePath(path, target) || CopyFileA(path.c_str(), target.c_str(), FALSE)) {
      copied.push_back(path);
    } else {
      // Read at once, before any other call can replace the error code.
      const DWORD error = GetLastError();
      LogStatus("Could not copy calibration file " + path + " to " + folder + ": error " + std::to_string(error));
      failed.push_back(path);
    }
  }
  // The sensor list is rebuilt from scratch, so the newly copied calibrations are picked up.
  oDevsTemp = cDevices();
  host_.EnumerateSensors(oDevsTemp);
  // Enumeration can outlast the window; the list and the message need it.
  if (!Loaded()) return;
  FillDeviceList();
  const CalibrationCopyTexts texts{
      TextOr(setup_text::CalibrationCopied, "The calibration files were copied to the folder"),
      TextOr(setup_text::CalibrationNotCopied, "These calibration files could not be copied:"),
      TextOr(setup_text::CalibrationNoneCopied, "No calibration file was copied to the folder")};
  const CalibrationCopyMessage message = CalibrationCopyReport(texts, folder, copied, failed);
  // Shows no message when the report has no text.
  if (message.Text.empty()) return;
  MessageBoxA(Handle(), message.Text.c_str(), PluginSettings().OEMName.c_str(),
              MB_OK | (message.Success ? MB_ICONINFORMATION : MB_ICONWARNING));
}

LRESULT frmSetup::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // The browse buttons get the first chance at every command; one they handle goes no further.
      if (browse1_.OnCommand(wParam, lParam) || browse2_.OnCommand(wParam, lParam)) return 0;
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      switch (LOWORD(wParam)) {
        case OKButton:
          // Set before hiding, so the caller sees it as soon as ShowModal returns.
          pressedOK_ = true;
          Hide();
          break;
        case CancelButton: Hide(); break;
        case chkVisible: pluginVisible_ = Checked(chkVisible) ? 1 : 0; break;
        case cmdHW: AdvancedSensorSettings(); break;
        case cmdEnhance: host_.ShowEnhancementSettings(Handle()); break;
        case cmdHelp: Help(); break;
        case AboutButton: About(); break;
        default: break;
      }
      return 0;
    // Reports OK as the default button to the dialog manager's Enter handling.
    case DM_GETDEFID: return MAKELRESULT(OKButton, DC_HASDEFID);
    case WM_CLOSE: Hide(); return 0;  // the frame's close is Cancel
    case WM_ACTIVATE:
      // Made topmost again once the activation is through (a z-order change from inside the
      // activation of a window being shown can be lost).
      if (LOWORD(wParam) != WA_INACTIVE && PluginSettings().Visible == 1) PostMessageA(Handle(), kMakeTopmost, 0, 0);
      break;
    case kMakeTopmost:
      if (PluginSettings().Visible == 1)
        SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    // The trace is written, and the message still goes on to the base class.
    case WM_DESTROY: WriteTrace("frmSetup Unload"); break;
    default: break;
  }
  return win::Window::HandleMessage(msg, wParam, lParam);
}

}  // namespace qx::config
