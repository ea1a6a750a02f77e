#pragma once
// The Windows side of the settings accessors: the registry through its 32-bit view, and INI
// files through the private-profile call.
#include <windows.h>

#include <string>
#include <utility>

#include "common/registry/settings_registry.h"

namespace qx::registry {

// An open registry key, closed with RegCloseKey.
class UniqueKey {
 public:
  UniqueKey() = default;
  ~UniqueKey() { Reset(); }
  UniqueKey(UniqueKey&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  UniqueKey& operator=(UniqueKey&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;

  HKEY Get() const { return h_; }
  HKEY* Put() {
    Reset();
    return &h_;
  }
  explicit operator bool() const { return h_ != nullptr; }
  void Reset() {
    if (h_) RegCloseKey(h_);
    h_ = nullptr;
  }

 private:
  HKEY h_ = nullptr;
};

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
