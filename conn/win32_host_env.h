#pragma once
// Host detection's view of the machine: the library's own folder, INI files, file versions.
#include <windows.h>

#include "conn/host_prefs.h"

namespace qx::conn {

class Win32HostEnvironment : public HostEnvironment {
 public:
  explicit Win32HostEnvironment(HMODULE module) : module_(module) {}
  std::string ReadIni(const std::string& section, const std::string& key, const std::string& file) override;
  std::string ModuleFolder() override;
  std::string FileVersion(const std::string& path) override;

 private:
  HMODULE module_;
};

}  // namespace qx::conn
