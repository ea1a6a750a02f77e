#include "common/registry/win32_registry.h"

#include <vector>

#include "common/win/handles.h"

namespace qx::registry {

namespace {

HKEY RootKey(Root root) { return root == Root::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// The size query of the any-length read uses a buffer this small, as the stored values are
// usually short.
constexpr DWORD kProbeBytes = 20;
// Values that keep growing while they are read are given up after this many attempts.
constexpr int kReadAttempts = 4;

ValueType TypeOf(DWORD type) {
  switch (type) {
    case REG_SZ: return ValueType::String;
    case REG_MULTI_SZ: return ValueType::MultiString;
    default: return ValueType::Other;
  }
}

}  // namespace

std::optional<RawValue> Win32RegistryBackend::Query(Root root, const std::string& path, const std::string& name,
                                                    std::size_t bufferBytes) {
  win::UniqueKey key;
  if (RegOpenKeyExA(RootKey(root), path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<BYTE> buffer(bufferBytes == kAnyLength ? kProbeBytes : bufferBytes);
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(buffer.size());
    LONG rc = RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, buffer.data(), &size);
    if (rc == ERROR_SUCCESS) {
      if (size > buffer.size()) return std::nullopt;
      RawValue value;
      value.Type = TypeOf(type);
      value.Bytes.assign(reinterpret_cast<const char*>(buffer.data()), size);
      return value;
    }
    // A value larger than a fixed buffer counts as absent; an any-length read grows to fit.
    if (rc != ERROR_MORE_DATA || bufferBytes != kAnyLength || size <= buffer.size()) {
      return std::nullopt;
    }
    buffer.resize(size);
  }
  return std::nullopt;
}

WriteResult Win32RegistryBackend::CreateAndWrite(Root root, const std::string& path, const std::string* name,
                                                 const std::string& value) {
  win::UniqueKey key;
  char keyClass[] = "1";
  const REGSAM access =
      KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_WOW64_32KEY;
  DWORD disposition = 0;
  if (RegCreateKeyExA(RootKey(root), path.c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE, access, nullptr, key.Put(),
                      &disposition) != ERROR_SUCCESS) {
    return WriteResult::KeyFailed;
  }
  if (!name) return WriteResult::Written;
  // The text up to its first zero, with its terminating zero.
  const std::string text = value.substr(0, value.find('\0'));
  if (RegSetValueExA(key.Get(), name->c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS) {
    return WriteResult::ValueFailed;
  }
  return WriteResult::Written;
}

Win32RegistryBackend& SystemRegistry() {
  static Win32RegistryBackend backend;
  return backend;
}

std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file) {
  char buffer[1024] = {};
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, sizeof buffer, file.c_str());
  if (n == 0) return {};
  if (n >= sizeof buffer) n = sizeof buffer - 1;
  return std::string(buffer, strnlen(buffer, n));
}

}  // namespace qx::registry
