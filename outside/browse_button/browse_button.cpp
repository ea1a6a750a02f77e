/*
 * Implements the browse button by registering a private window class copied from the system BUTTON
 * class and creating it as a child. OnCommand takes the parent's WM_COMMAND for this button and
 * turns a click into Click. Click raises BeforeOpen, then runs the open function (by default the
 * ANSI open-file dialog), then raises FilesSelected. FilterList and SelectedPaths convert the
 * dialog's zero-separated texts. The opening_ flag keeps a second click from opening a second
 * dialog.
 */
#include "outside/browse_button/browse_button.h"

#include <commdlg.h>

#include "common/win/dialog_parts.h"
#include "common/win/window.h"
#include "outside/browse_button/file_list.h"

namespace qx::browse {

namespace {

// Room for a few thousand names in one folder.
constexpr DWORD kFileBufferBytes = 256 * 1024;

// The button class under our name, so that a translator can tell a browse button from a
// plain one; it behaves exactly as a button.
bool RegisterButtonClass() {
  WNDCLASSEXA button = {};
  button.cbSize = sizeof button;
  // An existing registration in this module counts as success, so each button after the first
  // skips re-registering.
  if (GetClassInfoExA(win::ThisInstance(), kBrowseButtonClass, &button)) return true;
  // Copies the system button's class data, including its window procedure, so the new class
  // behaves as a button.
  if (!GetClassInfoExA(nullptr, "BUTTON", &button)) return false;
  button.cbSize = sizeof button;
  button.hInstance = win::ThisInstance();
  button.lpszClassName = kBrowseButtonClass;
  // A registration that already exists under the name also counts as success.
  return RegisterClassExA(&button) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

std::optional<std::vector<std::string>> ShowOpenFileDialog(const OpenRequest& request) {
  // The buffer is zero-filled; for the ANSI dialog nMaxFile counts chars, which equal bytes.
  std::vector<char> files(kFileBufferBytes, '\0');
  const std::string filter = FilterList(request.Filter);
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request.Owner;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = files.data();
  ofn.nMaxFile = kFileBufferBytes;
  ofn.lpstrInitialDir = request.InitialFolder.empty() ? nullptr : request.InitialFolder.c_str();
  ofn.lpstrTitle = request.Title.empty() ? nullptr : request.Title.c_str();
  // OFN_EXPLORER yields the zero-separated folder-then-names answer that SelectedPaths reads.
  // OFN_NOCHANGEDIR leaves the process's current folder as it was.
  ofn.Flags =
      OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // A cancel, or a failure such as a selection too long for the buffer, gives nothing.
  if (!GetOpenFileNameA(&ofn)) return std::nullopt;
  std::vector<std::string> paths = SelectedPaths(files.data(), files.size());
  if (paths.empty()) return std::nullopt;
  return paths;
}

BrowseButton::~BrowseButton() {
  // The window may already be gone with its parent, hence the IsWindow check.
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

bool BrowseButton::Create(HWND parent, int id, const std::string& caption) {
  if (hwnd_ || !RegisterButtonClass()) return false;
  hwnd_ = win::AddChild(parent, kBrowseButtonClass, caption, WS_TABSTOP | BS_PUSHBUTTON, id);
  // The id is stored even when creation failed; the result then is false.
  id_ = id;
  return hwnd_ != nullptr;
}

void BrowseButton::SetCaption(const std::string& caption) {
  if (hwnd_) SetWindowTextA(hwnd_, caption.c_str());
}

std::string BrowseButton::Caption() const {
  if (!hwnd_) return {};
  char text[512] = {};
  // Captions longer than 511 chars come back cut.
  GetWindowTextA(hwnd_, text, sizeof text);
  return text;
}

bool BrowseButton::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Both the handle and the id must match. Other notifications from this button also return true,
  // but they do nothing.
  if (!hwnd_ || reinterpret_cast<HWND>(lParam) != hwnd_ || LOWORD(wParam) != id_) return false;
  if (HIWORD(wParam) == BN_CLICKED) Click();
  return true;
}

void BrowseButton::Click() {
  if (opening_) return;  // a click that arrives while the dialog is open
  opening_ = true;
  if (events_) events_->BeforeOpen(*this);
  // The request is built after BeforeOpen, so folder and filter changes made by the handler apply.
  // The dialog is owned by the root window, and its title is the button's caption.
  OpenRequest request{GetAncestor(hwnd_, GA_ROOT), Caption(), InitialFolder, Filter};
  const auto paths = open_ ? open_(request) : ShowOpenFileDialog(request);
  // The flag is cleared before FilesSelected, so a handler may click again.
  opening_ = false;
  if (paths && !paths->empty() && events_) events_->FilesSelected(*this, *paths);
}

}  // namespace qx::browse
