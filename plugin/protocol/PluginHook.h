#pragma once
// PluginHook: carries the subclassed main window's messages to the one clsPlugin object.
#include <windows.h>

#include "plugin/protocol/clsPlugin.h"

namespace qx::PluginHook {

// Replaces the window's procedure with the hook's and routes its messages to `plugin`.
void Attach(HWND window, clsPlugin* plugin);

// Puts the saved window procedure back and forgets the object.
void Detach(HWND window);

}  // namespace qx::PluginHook
