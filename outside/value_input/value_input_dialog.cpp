/*
 * Implements the value-input dialog. Fields are kept by key in the order they were added.
 * ShowModal builds a Window that creates one child control per field, sizes the dialog from
 * Layout, and runs a modal loop until Done. Control values are copied back into the fields only
 * when the dialog closes with OK.
 */
#include "outside/value_input/value_input_dialog.h"

#include <memory>

#include "common/win/dialog_parts.h"
#include "common/win/window.h"

namespace qx::value_input {

namespace {
constexpr int kEditWidth = 120;  // pixels at 96 dpi
// Field controls take ids counting up from here in field order; prompts get -1 and the buttons
// IDOK and IDCANCEL.
constexpr int kFirstFieldId = 1000;
}  // namespace

class ValueInputDialog::Window : public win::FittedDialog {
 public:
  explicit Window(ValueInputDialog& owner) : owner_(owner) {}
  ~Window() override { Destroy(); }

  bool Open(HWND parent) {
    // Created at a placeholder size; Build's Fit then sizes and centres it from Layout.
    if (!Create({kValueInputClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), LoadCursor(nullptr, IDC_ARROW)},
                owner_.Title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME,
                {0, 0, 100, 100, parent}))
      return false;
    Build(parent);
    return true;
  }
  bool Done() const { return done_; }
  int Result() const { return result_; }

 private:
  struct Row {
    HWND Prompt = nullptr;
    HWND Control = nullptr;
  };

  void Build(HWND parent) {
    HWND h = Handle();
    int id = kFirstFieldId;
    // Row i belongs to fields_[i]; Layout and ReadBack index both vectors together, so the field
    // list must not change while the window is open.
    for (const Field& f : owner_.fields_) {
      Row row;
      if (f.IsCheck) {
        row.Control = win::AddChild(h, "BUTTON", f.Prompt, WS_TABSTOP | BS_AUTOCHECKBOX, id++);
        SendMessageA(row.Control, BM_SETCHECK, f.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
      } else {
        row.Prompt = win::AddChild(h, "STATIC", f.Prompt, SS_LEFT | SS_NOPREFIX, -1);
        row.Control = win::AddChild(h, "EDIT", f.Text, WS_TABSTOP | ES_AUTOHSCROLL, id++, WS_EX_CLIENTEDGE);
      }
      rows_.push_back(row);
    }
    ok_ = win::AddChild(h, "BUTTON", owner_.OkCaption, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
    cancel_ = win::AddChild(h, "BUTTON", owner_.CancelCaption, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
    Fit(win::DialogPlace::Centred, parent);
  }

  // Prompts in one column as wide as the widest; check boxes as wide as their text; the
  // buttons at the bottom right. The client size they need.
  SIZE Layout() override {
    const auto [margin, gap, line] = win::SpacingFor(Handle(), ok_);
    const int editWidth = Scale(kEditWidth);
    const int rowHeight = line + Scale(10);
    int promptWidth = 0;
    int checkWidth = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const Field& f = owner_.fields_[i];
      // A check box needs its text width plus 24 scaled pixels for the box, e.g. 80 + 24 = 104 at
      // 96 dpi.
      const int w = win::MeasureText(rows_[i].Control, f.Prompt).cx;
      if (f.IsCheck)
        checkWidth = checkWidth > w + Scale(24) ? checkWidth : w + Scale(24);
      else
        promptWidth = promptWidth > w ? promptWidth : w;
    }
    const int buttonWidth =
        win::ButtonWidth(ok_) > win::ButtonWidth(cancel_) ? win::ButtonWidth(ok_) : win::ButtonWidth(cancel_);
    // For example, prompts 90 wide, a gap of 8 and edits 120 wide give 218, unless the check boxes
    // or the two buttons with their gap are wider.
    int width = promptWidth + gap + editWidth;
    if (checkWidth > width) width = checkWidth;
    if (2 * buttonWidth + gap > width) width = 2 * buttonWidth + gap;
    int y = margin;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (owner_.fields_[i].IsCheck) {
        win::Place(rows_[i].Control, margin, y, width, rowHeight);
      } else {
        win::Place(rows_[i].Prompt, margin, y + (rowHeight - line) / 2, promptWidth, line);
        // Edits are right-aligned to the content width, so a wide check box or button pair pushes
        // them right of their prompts.
        win::Place(rows_[i].Control, margin + width - editWidth, y, editWidth, rowHeight);
      }
      y += rowHeight + gap;
    }
    y += gap;
    const int buttonHeight = line + Scale(12);
    win::Place(cancel_, margin + width - buttonWidth, y, buttonWidth, buttonHeight);
    win::Place(ok_, margin + width - 2 * buttonWidth - gap, y, buttonWidth, buttonHeight);
    return {width + 2 * margin, y + buttonHeight + margin};
  }

  void Close(int result) {
    // A second close is ignored, so a later Cancel or WM_CLOSE cannot overwrite an OK result.
    if (done_) return;
    // Only OK copies the controls back; Cancel leaves the values given before showing.
    if (result == kResultOk) ReadBack();
    result_ = result;
    done_ = true;
    // Hidden, not destroyed: ShowModal still reads Done and Result, and the destructor destroys
    // the window when ShowModal's unique_ptr ends.
    ShowWindow(Handle(), SW_HIDE);
  }

  void ReadBack() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      Field& f = owner_.fields_[i];
      if (f.IsCheck) {
        f.Checked = SendMessageA(rows_[i].Control, BM_GETCHECK, 0, 0) == BST_CHECKED;
      } else {
        f.Text = win::WindowTextOf(rows_[i].Control);
      }
    }
  }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) Close(kResultOk);
        if (LOWORD(wParam) == IDCANCEL) Close(kResultCancel);
        return 0;
      case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
      case WM_CLOSE: Close(kResultCancel); return 0;
      case WM_ACTIVATE:
        // Only the first activation focuses the first field, so reactivating the dialog keeps the
        // user's place.
        if (LOWORD(wParam) != WA_INACTIVE && !focusSet_ && !rows_.empty()) {
          focusSet_ = true;
          win::FocusAndSelect(rows_.front().Control);
          return 0;
        }
        break;
      default: break;
    }
    return win::Window::HandleMessage(msg, wParam, lParam);
  }

  ValueInputDialog& owner_;
  std::vector<Row> rows_;
  HWND ok_ = nullptr;
  HWND cancel_ = nullptr;
  bool done_ = false;
  bool focusSet_ = false;
  int result_ = kResultCancel;
};

ValueInputDialog::ValueInputDialog() = default;
ValueInputDialog::~ValueInputDialog() = default;

ValueInputDialog::Field* ValueInputDialog::Find(const std::string& key) {
  for (Field& f : fields_)
    if (f.Key == key) return &f;
  return nullptr;
}

const ValueInputDialog::Field* ValueInputDialog::Find(const std::string& key) const {
  for (const Field& f : fields_)
    if (f.Key == key) return &f;
  return nullptr;
}

void ValueInputDialog::AddTextField(const std::string& key, const std::string& prompt, const std::string& value) {
  Field f{key, prompt, false, value, false};
  // Replacing in place keeps the field's position in the tab order.
  if (Field* old = Find(key))
    *old = f;
  else
    fields_.push_back(f);
}

void ValueInputDialog::AddCheckField(const std::string& key, const std::string& prompt, bool checked) {
  Field f{key, prompt, true, std::string(), checked};
  if (Field* old = Find(key))
    *old = f;
  else
    fields_.push_back(f);
}

int ValueInputDialog::ShowModal(HWND owner) {
  if (window_) return kResultCancel;  // already showing
  auto window = std::make_unique<Window>(*this);
  if (!window->Open(owner)) return kResultCancel;
  // Set only for the modal loop, so Handle returns the window just while it is shown.
  window_ = window.get();
  win::RunModal(window->Handle(), owner, [&] { return window->Done(); });
  window_ = nullptr;
  return window->Done() ? window->Result() : kResultCancel;
}

HWND ValueInputDialog::Handle() const { return window_ ? window_->Handle() : nullptr; }

std::string ValueInputDialog::Text(const std::string& key) const {
  const Field* f = Find(key);
  // A check-box key gives empty text, and a text key gives false from Checked.
  return f && !f->IsCheck ? f->Text : std::string();
}

bool ValueInputDialog::Checked(const std::string& key) const {
  const Field* f = Find(key);
  return f && f->IsCheck && f->Checked;
}

}  // namespace qx::value_input
