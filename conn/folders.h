#pragma once
// The host's folders: well-known shell folders, the host folder, and the shared data folder
// that is created and opened to all users when needed; folder permissions through the
// access-control component.
#include <string>

#include "conn/host_prefs.h"

namespace qx::conn {

// The access-control component (its class and dispatch interface).

// Folder for a selector (see sFolders), without trailing backslash; empty for an unknown one.
std::string GetFolder(int selector, const HostState& host);

// True when a test folder cannot be created in `folder` or cannot be removed again.
bool FolderNotWritable(const std::string& folder);

// Empty on success, else "ERROR: <step> failed: " + the component's texts.
std::string SetFileFolderPermissions(const std::string& path, const std::string& rights, const std::string& objects,
                                     bool recurse);

}  // namespace qx::conn
