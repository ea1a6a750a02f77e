#pragma once
// Our browse button: a push button (window class "QxBrowseButton", a button in every other
// respect) that opens the system's file-open dialog with multiple selection. Before the
// dialog opens it raises BeforeOpen, where the caller sets the initial folder and the filter;
// after the user picked files it raises FilesSelected with their full paths. A cancelled or
// failed dialog raises nothing. The dialog that holds the button passes its WM_COMMAND
// messages to OnCommand, which takes the button's clicks.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qx::browse {

inline constexpr const char* kBrowseButtonClass = "QxBrowseButton";

class BrowseButton;

class BrowseButtonEvents {
 public:
  virtual ~BrowseButtonEvents() = default;
  virtual void BeforeOpen(BrowseButton& /*button*/) {}
  virtual void FilesSelected(BrowseButton& /*button*/, const std::vector<std::string>& /*paths*/) {}
};

// What the file-open dialog is asked.
struct OpenRequest {
  HWND Owner = nullptr;
  std::string Title;
  std::string InitialFolder;
  std::string Filter;  // VB style
};

class BrowseButton {
 public:
  // Shows the dialog; the selected paths, or nothing when it was cancelled or failed.
  using OpenFunction = std::function<std::optional<std::vector<std::string>>(const OpenRequest&)>;

  BrowseButton() = default;
  ~BrowseButton();
  BrowseButton(const BrowseButton&) = delete;
  BrowseButton& operator=(const BrowseButton&) = delete;

  // Creates the button as child `id` of `parent`; false when it could not be made.
  bool Create(HWND parent, int id, const std::string& caption);
  HWND Handle() const { return hwnd_; }

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  std::string InitialFolder;
  std::string Filter;  // "Text (*.RAW)|*.RAW"

  void Advise(BrowseButtonEvents* events) { events_ = events; }
  // Replaces the system's dialog (tests).
  void SetOpenFunction(OpenFunction open) { open_ = std::move(open); }

  // True when the command was this button's click (it has then been handled).
  bool OnCommand(WPARAM wParam, LPARAM lParam);
  // What a click does: BeforeOpen, the dialog, FilesSelected.
  void Click();

 private:
  HWND hwnd_ = nullptr;
  int id_ = 0;
  bool opening_ = false;
  BrowseButtonEvents* events_ = nullptr;
  OpenFunction open_;
};

// The system's file-open dialog with multiple selection.
std::optional<std::vector<std::string>> ShowOpenFileDialog(const OpenRequest& request);

}  // namespace qx::browse
