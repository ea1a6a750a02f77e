#pragma once
// Our value-input dialog: a small modal window of text fields and check boxes, each added by
// key with a prompt and a value, and read back by key after it closes. Enter is OK, Escape is
// Cancel, Tab walks the fields in the order they were added. The caller gives the title and
// the button captions (so they can be translated).
#include <windows.h>

#include <string>
#include <vector>

namespace qx::value_input {

inline constexpr const char* kValueInputClass = "QxValueInput";
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 0;

class ValueInputDialog {
 public:
  ValueInputDialog();
  ~ValueInputDialog();
  ValueInputDialog(const ValueInputDialog&) = delete;
  ValueInputDialog& operator=(const ValueInputDialog&) = delete;

  std::string Title;
  std::string OkCaption = "OK";
  std::string CancelCaption = "Cancel";

  // A key that is already there is replaced.
  void AddTextField(const std::string& key, const std::string& prompt, const std::string& value);
  void AddCheckField(const std::string& key, const std::string& prompt, bool checked);

  // Shows the dialog modally over `owner`; kResultOk when it was closed with OK, else
  // kResultCancel (also when it could not be shown).
  int ShowModal(HWND owner);
  // The window while it is shown (null otherwise).
  HWND Handle() const;

  // The values as the user left them (the given ones when cancelled); empty / false for an
  // unknown key.
  std::string Text(const std::string& key) const;
  bool Checked(const std::string& key) const;

  struct Field {
    std::string Key;
    std::string Prompt;
    bool IsCheck = false;
    std::string Text;
    bool Checked = false;
  };
  const std::vector<Field>& Fields() const { return fields_; }

 private:
  class Window;
  Field* Find(const std::string& key);
  const Field* Find(const std::string& key) const;

  std::vector<Field> fields_;
  Window* window_ = nullptr;
};

}  // namespace qx::value_input
