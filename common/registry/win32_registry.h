#pragma once
// The Windows side of the settings accessors: the registry through its 32-bit view, and INI
// files through the private-profile call.
#include <windows.h>

#include <string>
#include "common/registry/settings_registry.h"

namespace qx::registry {

class Win32RegistryBackend : public RegistryBackend {
 public:
  std::optional<RawValue> Query(Root root, const std::string& path, const std::string& name,
                                std::size_t bufferBytes) override;
  WriteResult CreateAndWrite(Root root, const std::string& path, const std::string* name,
                             const std::string& value) override;
};

// The process-wide backend (it keeps no state).
Win32RegistryBackend& SystemRegistry();

// Value `key` of `section` in the INI file `file`, read with a 1024-character buffer; empty when
// the file, section or key is missing. Never creates or writes the file.
std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file);

}  // namespace qx::registry
