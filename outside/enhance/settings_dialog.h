#pragma once
// The enhancement library's settings dialog: every parameter the processing uses, for one
// device, with its current value and range. "Default values" fills in the table's defaults;
// OK checks every value (a whole number within its range, else a message names the parameter
// and the dialog stays open) and stores them through the library; Cancel changes nothing.
// Keyboard: Tab walks the fields, Enter is OK, Escape is Cancel.
#include <windows.h>

#include <cstdint>
#include <string>

#include "outside/enhance/enhancement_library.h"
#include "outside/enhance/settings_form.h"

namespace qx::enhance {

inline constexpr const char* kSettingsDialogClass = "QxEnhanceSettings";

struct SettingsDialogRequest {
  std::string Title;
  std::int32_t DeviceId = 0;
  HWND Owner = nullptr;
  bool KeepOnTop = false;
};

// Shows the dialog modally; 1 when it was closed with OK (and the values stored), else 0.
std::int32_t ShowSettingsDialog(EnhancementLibrary& library, const SettingsDialogRequest& request,
                                const SettingsTexts& texts);

}  // namespace qx::enhance
