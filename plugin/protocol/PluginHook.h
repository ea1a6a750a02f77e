#pragma once
// PluginHook: carries the subclassed main window's messages to the one clsPlugin object.
#include <windows.h>

#include "plugin/protocol/clsPlugin.h"

namespace qx::PluginHook {

// Subclasses the window (comctl32's SetWindowSubclass) and routes its messages to `plugin`
// first; what the object leaves unanswered goes on to the window's own procedure. Attaching
// again to the same window only changes the object.
void Attach(HWND window, clsPlugin* plugin);

// Removes the subclass: the window's messages go to its own procedure again.
void Detach(HWND window);

}  // namespace qx::PluginHook
