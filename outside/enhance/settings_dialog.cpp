#include "outside/enhance/settings_dialog.h"

#include <vector>

#include "common/win/dialog_parts.h"
#include "common/win/window.h"

namespace qx::enhance {

namespace {

constexpr int kEditWidth = 70;  // pixels at 96 dpi
constexpr int kDefaultsId = 100;
constexpr int kFirstEditId = 1000;

class SettingsDialog : public win::FittedDialog {
 public:
  SettingsDialog(EnhancementLibrary& library, const SettingsDialogRequest& request, const SettingsTexts& texts)
      : library_(library), request_(request), texts_(texts) {}
  ~SettingsDialog() override { Destroy(); }

  bool Open() {
    if (!Create({kSettingsDialogClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), LoadCursor(nullptr, IDC_ARROW)},
                request_.Title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                WS_EX_DLGMODALFRAME | (request_.KeepOnTop ? WS_EX_TOPMOST : 0), {0, 0, 100, 100, request_.Owner}))
      return false;
    Build();
    Fill(library_.Parameters(request_.DeviceId));
    return true;
  }
  bool Done() const { return done_; }
  std::int32_t Result() const { return result_; }

 private:
  struct Row {
    std::int32_t Number;
    HWND Label;
    HWND Edit;
    HWND Range;
  };

  void Build() {
    HWND h = Handle();
    int id = kFirstEditId;
    for (const ParameterInfo& p : ParameterTable()) {
      Row row{p.Number, nullptr, nullptr, nullptr};
      row.Label = win::AddChild(h, "STATIC", texts_.Label(p.Number), SS_LEFT | SS_NOPREFIX, -1);
      row.Edit = win::AddChild(h, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL | ES_RIGHT, id++, WS_EX_CLIENTEDGE);
      SendMessageA(row.Edit, EM_LIMITTEXT, 12, 0);
      const std::string range = std::to_string(p.Min) + " ... " + std::to_string(p.Max);
      row.Range = win::AddChild(h, "STATIC", range, SS_LEFT | SS_NOPREFIX, -1);
      rows_.push_back(row);
    }
    defaults_ = win::AddChild(h, "BUTTON", texts_.Defaults, WS_TABSTOP | BS_PUSHBUTTON, kDefaultsId);
    ok_ = win::AddChild(h, "BUTTON", texts_.Ok, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
    cancel_ = win::AddChild(h, "BUTTON", texts_.Cancel, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
    Fit(win::DialogPlace::Centred, request_.Owner);
  }

  // Labels, fields and ranges in three columns; the buttons below. The client size they need.
  SIZE Layout() override {
    const auto [margin, gap, line] = win::SpacingFor(Handle(), ok_);
    const int editWidth = Scale(kEditWidth);
    const int rowHeight = line + Scale(8);
    int labelWidth = 0;
    int rangeWidth = 0;
    for (const Row& r : rows_) {
      const int l = win::MeasureText(r.Label, win::WindowTextOf(r.Label)).cx;
      const int g = win::MeasureText(r.Range, win::WindowTextOf(r.Range)).cx;
      if (l > labelWidth) labelWidth = l;
      if (g > rangeWidth) rangeWidth = g;
    }
    int y = margin;
    for (const Row& r : rows_) {
      win::Place(r.Label, margin, y + (rowHeight - line) / 2, labelWidth, line);
      win::Place(r.Edit, margin + labelWidth + gap, y, editWidth, rowHeight);
      win::Place(r.Range, margin + labelWidth + 2 * gap + editWidth, y + (rowHeight - line) / 2, rangeWidth, line);
      y += rowHeight + Scale(4);
    }
    int width = labelWidth + editWidth + rangeWidth + 2 * gap;
    const int d = win::ButtonWidth(defaults_);
    const int o = win::ButtonWidth(ok_) > win::ButtonWidth(cancel_) ? win::ButtonWidth(ok_) : win::ButtonWidth(cancel_);
    if (d + 2 * o + 3 * gap > width) width = d + 2 * o + 3 * gap;
    y += gap;
    const int buttonHeight = line + Scale(12);
    win::Place(defaults_, margin, y, d, buttonHeight);
    win::Place(cancel_, margin + width - o, y, o, buttonHeight);
    win::Place(ok_, margin + width - 2 * o - gap, y, o, buttonHeight);
    return {width + 2 * margin, y + buttonHeight + margin};
  }

  void Fill(const DeviceParameters& values) {
    for (const Row& r : rows_) SetWindowTextA(r.Edit, std::to_string(values.Get(r.Number)).c_str());
  }

  void Ok() {
    std::vector<std::pair<std::int32_t, std::string>> texts;
    for (const Row& r : rows_) texts.emplace_back(r.Number, win::WindowTextOf(r.Edit));
    const auto read = ReadSettings(texts, library_.Parameters(request_.DeviceId), texts_);
    if (const auto* problem = std::get_if<SettingsProblem>(&read)) {
      MessageBoxA(Handle(), problem->Message.c_str(), request_.Title.c_str(), MB_OK | MB_ICONEXCLAMATION);
      for (const Row& r : rows_)
        if (r.Number == problem->Number) {
          win::FocusAndSelect(r.Edit);
        }
      return;
    }
    const auto& values = std::get<DeviceParameters>(read);
    for (const Row& r : rows_) library_.SetDeviceValue(request_.DeviceId, r.Number, values.Get(r.Number));
    Close(1);
  }

  void Close(std::int32_t result) {
    result_ = result;
    done_ = true;
    ShowWindow(Handle(), SW_HIDE);
  }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: Ok(); break;
          case IDCANCEL: Close(0); break;
          case kDefaultsId: Fill(DeviceParameters()); break;
          default: break;
        }
        return 0;
      case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
      case WM_CLOSE: Close(0); return 0;
      case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !focusSet_ && !rows_.empty()) {
          focusSet_ = true;
          win::FocusAndSelect(rows_.front().Edit);
          return 0;
        }
        break;
      default: break;
    }
    return win::Window::HandleMessage(msg, wParam, lParam);
  }

  EnhancementLibrary& library_;
  SettingsDialogRequest request_;
  SettingsTexts texts_;
  std::vector<Row> rows_;
  HWND defaults_ = nullptr;
  HWND ok_ = nullptr;
  HWND cancel_ = nullptr;
  bool done_ = false;
  bool focusSet_ = false;
  std::int32_t result_ = 0;
};

}  // namespace

std::int32_t ShowSettingsDialog(EnhancementLibrary& library, const SettingsDialogRequest& request,
                                const SettingsTexts& texts) {
  SettingsDialog dialog(library, request, texts);
  if (!dialog.Open()) return 0;
  win::RunModal(dialog.Handle(), request.Owner, [&] { return dialog.Done(); });
  return dialog.Done() ? dialog.Result() : 0;
}

}  // namespace qx::enhance
