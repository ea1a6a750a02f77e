/*
 * Picks a writable folder for shared data. It tries the common application data folder under
 * company and application first, then the host folder's AppData, then the temp folder with the
 * application name.
 */
#include "conn/data_folder.h"

namespace qx::conn {

namespace {

// Exists and writable.
bool Usable(FolderSystem& fs, const std::string& folder) { return fs.Exists(folder) && !fs.NotWritable(folder); }

}  // namespace

std::string SharedDataFolder(const HostState& host, FolderSystem& fs) {
  const std::string base = fs.CommonAppData();
  std::string folder = base + "\\" + DataFolderCompany(host.Company);
  bool failed = base.empty();
  if (!failed) {
    if (fs.Exists(folder)) {
      // Opened up for the next time; this time it counts as failed.
      if (fs.NotWritable(folder)) {
        fs.GrantUsersFullControl(folder);
        failed = true;
      }
    } else {
      fs.Create(folder);
      fs.GrantUsersFullControl(folder);
      // A newly created company folder counts only if it exists and is writable after permissions
      // are granted.
      failed = !Usable(fs, folder);
    }
  }
  if (!failed) {
    folder += "\\" + host.Application;
    if (!fs.Exists(folder)) fs.Create(folder);
    if (Usable(fs, folder)) return folder;
  } else if (!host.HostFolder.empty()) {
    folder = host.HostFolder + "\\AppData";
    if (!fs.Exists(folder)) fs.Create(folder);
    if (Usable(fs, folder)) return folder;
  }
  // The last fallback is returned even when it could not be created or written.
  folder = fs.Temp() + "\\" + host.Application;
  if (!fs.Exists(folder)) fs.Create(folder);
  return folder;
}

}  // namespace qx::conn
