#include "link/date_text.h"

#include <oleauto.h>

#include "common/com/bstr_text.h"

namespace qx::link {

bool IsDateText(const std::string& text, DATE* value) {
  if (text.empty()) return false;
  const std::wstring w = com::AnsiToWide(text);  // bytes above 127 in the system's code page
  DATE d = 0;
  if (FAILED(VarDateFromStr(const_cast<LPOLESTR>(w.c_str()), LOCALE_USER_DEFAULT, 0, &d))) return false;
  if (value) *value = d;
  return true;
}

}  // namespace qx::link
