#pragma once
// Which host product is installed, where, and in which version; the host's language. Worked
// out from plugins.ini files next to the library and from the registry keys of the known host
// products.
#include <cstdint>
#include <string>

#include "common/registry/settings_registry.h"

namespace qx::conn {

struct HostState {
  // Kept from one call to the next.
  std::string Company;
  std::string Application;
  std::string Suffix;
  // Recomputed by every load.
  std::string HostKey;
  std::string Executable;
  std::string HostFolder;
  std::string ExecutablePath;
  std::int16_t Major = 0;
  std::int16_t Minor = 0;
  std::int16_t Revision = 0;
  std::string Language;
};

// What host detection needs from the machine besides the registry.
class HostEnvironment {
 public:
  virtual ~HostEnvironment() = default;
  // ReadIniValue of the accessors.
  virtual std::string ReadIni(const std::string& section, const std::string& key, const std::string& file) = 0;
  // The folder that holds the QXConn library, without trailing backslash.
  virtual std::string ModuleFolder() = 0;
  // The file version of a program as "a.b.c.d"; empty when it has none.
  virtual std::string FileVersion(const std::string& path) = 0;
};

// Fills in an empty company and application from the INI files or the registry probe.
void DetectHostNames(HostState& host, HostEnvironment& env, registry::RegistryBackend& reg);

// The path value name of a host application; empty for an unknown one.
std::string PathValueName(const std::string& application);

struct FileVersionParts {
  std::int16_t Major = 0, Minor = 0, Revision = 0;
};
// "3.1.0.1199" gives 3, 1, 1199: the number before the first dot, between the first and second
// dot, and after the last dot. Parts that are not numbers read as 0.
FileVersionParts ParseFileVersion(const std::string& version);

// Host names, host file and version, and language (the first steps of every operation).
void LoadHost(HostState& host, HostEnvironment& env, registry::RegistryBackend& reg);

// The company as used in the shared data folder's name: "Velmar data AB", in any letter case,
// becomes "Quendrix AB".
std::string DataFolderCompany(const std::string& company);

}  // namespace qx::conn
