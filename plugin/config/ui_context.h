#pragma once
// What the plug-in's secondary windows need from the controller: the program instance, the one
// DialogService and the window that owns messages. Set by the main window as it loads.
#include <windows.h>

#include "outside/dialog_service/dialog_service.h"

namespace qx::config {

struct UiContext {
  HINSTANCE Instance = nullptr;
  dialog::DialogService* Dialogs = nullptr;
  HWND MessageOwner = nullptr;
};

UiContext& Ui();

}  // namespace qx::config
