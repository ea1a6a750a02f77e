#include "link/date_text.h"

#include <oleauto.h>

namespace qx::link {

bool IsDateText(const std::string& text, DATE* value) {
  if (text.empty()) return false;
  std::wstring w(text.begin(), text.end());
  DATE d = 0;
  if (FAILED(VarDateFromStr(const_cast<LPOLESTR>(w.c_str()), LOCALE_USER_DEFAULT, 0, &d))) return false;
  if (value) *value = d;
  return true;
}

}  // namespace qx::link
