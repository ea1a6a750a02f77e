#pragma once
// Texts the system reads as dates (the date arguments of the image and worklist operations).
#include <windows.h>
#include <wtypes.h>

#include <string>

namespace qx::link {

// True when the system reads `text` as a date; `value` (when given) receives it.
bool IsDateText(const std::string& text, DATE* value = nullptr);

}  // namespace qx::link
