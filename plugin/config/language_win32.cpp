/*
 * Connects the language table to Win32 windows. One process-wide Languages object loads the table
 * and help file from the program folder. TranslateWindow applies those texts to a window and its
 * direct children. Each window or control carries its text ID as a window property. TranslateChild
 * reads that ID, asks TranslateControl what to set, writes captions with SetWindowTextA, and sets
 * tool tips through one tool tip window kept as a property of the top-level window.
 */
#include "plugin/config/language_win32.h"

#include <commctrl.h>

#include <fstream>

#include "common/win/file_paths.h"
#include "outside/browse_button/browse_button.h"

namespace qx::config {

namespace {

constexpr const char* kTagProperty = "QxTextId";
constexpr const char* kToolTipProperty = "QxToolTip";

std::string ClassOf(HWND w) {
  char name[64] = {};
  // A class name longer than 63 characters is cut to fit the buffer, which stays terminated.
  GetClassNameA(w, name, sizeof name);
  return name;
}

ControlKind KindOf(HWND control) {
  const std::string cls = ClassOf(control);
  if (lstrcmpiA(cls.c_str(), "Static") == 0) return ControlKind::Label;
  if (lstrcmpiA(cls.c_str(), "Edit") == 0) return ControlKind::TextBox;
  if (lstrcmpiA(cls.c_str(), "ComboBox") == 0) return ControlKind::ComboBox;
  if (lstrcmpiA(cls.c_str(), "ListBox") == 0) return ControlKind::ListBox;
  if (lstrcmpiA(cls.c_str(), UPDOWN_CLASSA) == 0) return ControlKind::UpDown;
  if (lstrcmpiA(cls.c_str(), browse::kBrowseButtonClass) == 0) return ControlKind::BrowseButton;
  if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    // The kind of a button comes from the type bits of its style; any type not listed, push
    // buttons among them, counts as a command button.
    switch (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE: return ControlKind::CheckBox;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: return ControlKind::OptionButton;
      case BS_GROUPBOX: return ControlKind::Frame;
      default: return ControlKind::CommandButton;
    }
  }
  return ControlKind::Other;
}

// The tool tip window of a top-level window, created on first use and destroyed with it.
HWND ToolTipOf(HWND top) {
  // A stored handle that no longer names a window is replaced by a new tool tip, as is a missing
  // one.
  if (auto tip = static_cast<HWND>(GetPropA(top, kToolTipProperty)); tip && IsWindow(tip)) return tip;
  // Making top the owner ties the tool tip's lifetime to it; the instance handle is the top
  // window's own.
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, top, nullptr,
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(top, GWLP_HINSTANCE)), nullptr);
  if (tip) SetPropA(top, kToolTipProperty, tip);
  return tip;
}

void SetToolTip(HWND top, HWND control, const std::string& text) {
  HWND tip = ToolTipOf(top);
  if (!tip) return;
  TOOLINFOA ti = {};
  // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tool tip watch the
  // control's mouse messages itself.
  ti.cbSize = TTTOOLINFOA_V1_SIZE;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = top;
  ti.uId = reinterpret_cast<UINT_PTR>(control);
  ti.lpszText = const_cast<char*>(text.c_str());
  // Deleting first lets a second translation replace the old tool tip instead of adding another;
  // an empty text leaves none.
  SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  if (!text.empty()) SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

struct TranslatePass {
  HWND top;
};

BOOL CALLBACK TranslateChild(HWND control, LPARAM param) {
  const auto* pass = reinterpret_cast<const TranslatePass*>(param);
  if (GetParent(control) != pass->top) return TRUE;  // direct children only; nested ones by their parent
  const std::int32_t tag = GetTag(control);
  if (tag == 0) return TRUE;
  // Index 0 is passed for every control, so an Other control's tool tip ID is its tag followed by
  // 0.
  const ControlTexts texts = TranslateControl(KindOf(control), tag, 0, TheLanguages().Table());
  if (texts.Caption) SetWindowTextA(control, texts.Caption->c_str());
  if (texts.ToolTip) SetToolTip(pass->top, control, *texts.ToolTip);
  return TRUE;
}

}  // namespace

Languages& TheLanguages() {
  // Constructed on the first call and shared by every later one.
  static Languages languages;
  return languages;
}

void Languages::Configure(std::string programFolder, std::string productName, std::string oemName) {
  folder_ = std::move(programFolder);
  product_ = std::move(productName);
  oem_ = std::move(oemName);
}

void Languages::LoadLanguage(const std::string& language) {
  // A backslash is added only when the folder does not already end in one. An empty folder stays
  // empty, so file names are then relative to the current folder.
  const std::string folder = folder_.empty() || folder_.back() == '\\' ? folder_ : folder_ + "\\";
  const std::string help =
      ChooseHelpFile(oem_, product_, language, [&](const std::string& name) { return win::IsFile(folder + name); });
  helpFile_ = help.empty() ? std::string() : folder + help;

  const auto opener = [&](const std::string& name) -> std::unique_ptr<std::istream> {
    // Binary mode keeps the carriage returns, which ReadLanguageLine removes itself. The lambda
    // refers to folder by reference and is used only inside Load.
    auto in = std::make_unique<std::ifstream>(folder + name, std::ios::binary);
    if (!in->is_open()) return nullptr;
    return in;
  };
  if (auto message = table_.Load(product_, language, opener)) {
    // A message function that has been set replaces the message box.
    if (message_)
      message_(*message);
    else
      MessageBoxA(nullptr, message->c_str(), product_.c_str(), MB_OK);
  }
}

void SetTag(HWND window, std::int32_t id) {
  // The ID travels as the property's handle value, and GetTag turns it back. A window without the
  // property gives a null handle, which reads as 0.
  SetPropA(window, kTagProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(id)));
}

std::int32_t GetTag(HWND window) {
  return static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(GetPropA(window, kTagProperty)));
}

void DoEvents() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT is posted again so the application's own message loop still sees it and ends.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TranslateWindow(HWND window) {
  if (!window || !IsWindow(window)) return;
  if (const std::int32_t tag = GetTag(window)) {
    const std::string title = GetText(tag);
    // A title that is empty or 0 leaves the window title unchanged.
    if (!title.empty() && title != "0") SetWindowTextA(window, title.c_str());
  }
  // Pending messages are handled before the children are enumerated. The window is checked again
  // afterwards because handling them can destroy it.
  DoEvents();
  if (!IsWindow(window)) return;
  TranslatePass pass{window};
  EnumChildWindows(window, &TranslateChild, reinterpret_cast<LPARAM>(&pass));
}

}  // namespace qx::config
