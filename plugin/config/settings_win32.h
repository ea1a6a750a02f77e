#pragma once
// The process-wide PluginSettings and its load and save against plugins.ini, the registry and
// the connection provider's folders.
#include <string>
#include <vector>

#include "plugin/config/settings.h"

namespace qx::config {

// The one settings record of the process.
PluginSettingsRecord& PluginSettings();

// Fills PluginSettings. `programFolder` is the folder of the program file (plugins.ini lies one
// level above it); `productName` comes from the version resource (empty gives the default).
// Returns what the load had to work around, for the debug log and the trace channel.
std::vector<std::string> LoadSettings(const std::string& programFolder, const std::string& productName);

// Writes the persistent fields. Values the registry refuses (a standard user may not write the
// machine-wide options) are named in one LogStatus line; the rest are written all the same.
void SaveSettings();

// The host's common application-data folder as QXConn's Conn.GetFolder reports it; empty when
// the class cannot be created or gives no folder. COM must be initialised on the calling thread.
std::string HostCommonApplDataFromConn();
// The user's desktop folder as Conn.GetFolder(sfDeskTop) reports it; empty as above.
std::string DesktopFolderFromConn();
// Conn.GetFolder of any selector (the connection provider's sf... numbers); empty as above.
std::string FolderFromConn(long selector);

}  // namespace qx::config
