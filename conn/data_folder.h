#pragma once
// The host's shared data folder: "{all users' application data}\{company}\{application}",
// created and opened to all users when needed, with the host's "AppData" folder and then a
// folder below the temporary folder as fallbacks.
#include <string>

#include "conn/host_prefs.h"

namespace qx::conn {

// What the folder choice needs from the file system.
class FolderSystem {
 public:
  virtual ~FolderSystem() = default;
  virtual bool Exists(const std::string& folder) = 0;
  // Creates one level; a failure shows in Exists afterwards.
  virtual void Create(const std::string& folder) = 0;
  virtual bool NotWritable(const std::string& folder) = 0;
  // Full rights for the local Users group, for everything below too. Failures are ignored.
  virtual void GrantUsersFullControl(const std::string& folder) = 0;
  // The all-users application data folder (created when missing); empty when unknown.
  virtual std::string CommonAppData() = 0;
  virtual std::string Temp() = 0;
};

std::string SharedDataFolder(const HostState& host, FolderSystem& fs);

}  // namespace qx::conn
