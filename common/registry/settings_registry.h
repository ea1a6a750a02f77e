#pragma once
// The settings accessors shared by the plug-in program, QXLink and QXConn: string values in the
// registry below one base key, with per-user values that are seeded from the machine's
// "DefaultUserSettings" key on first read. The three programs differ only in their buffer sizes
// and accepted value types (ReaderVariant); the registry itself is reached through
// RegistryBackend, so the rules run unchanged against a fake in unit tests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qx::registry {

enum class Root { CurrentUser, LocalMachine };

enum class ValueType { String, MultiString, Other };

// Buffer sizes are in bytes, the terminating zero included. kAnyLength asks the value's size
// first and takes it whole.
inline constexpr std::size_t kAnyLength = 0;

struct ReaderVariant {
  std::size_t PerUserBuffer;
  std::size_t DefaultsBuffer;
  std::size_t MachineBuffer;
  bool MachineAcceptsMultiString;
};

inline constexpr ReaderVariant kPluginReader{1024, 1024, 1024, false};
inline constexpr ReaderVariant kConnReader{100, 100, 100, false};
inline constexpr ReaderVariant kLinkReader{100, 100, kAnyLength, true};

struct RawValue {
  ValueType Type = ValueType::Other;
  std::string Bytes;  // the stored data as returned, terminators included
};

enum class WriteResult { Written, KeyFailed, ValueFailed };
// "KeyFailed" and so on; "Unknown" for a value outside the set.
const char* WriteResultName(WriteResult result);

class RegistryBackend {
 public:
  virtual ~RegistryBackend() = default;
  // The value `name` of key `root\path`; nothing when the key cannot be opened, the value is
  // missing, or its data does not fit `bufferBytes` (kAnyLength: any size fits).
  virtual std::optional<RawValue> Query(Root root, const std::string& path, const std::string& name,
                                        std::size_t bufferBytes) = 0;
  // Creates or opens `root\path`; when `name` is given, writes `value` into it as a string.
  virtual WriteResult CreateAndWrite(Root root, const std::string& path, const std::string* name,
                                     const std::string& value) = 0;
};

// Status of WriteRegistrySetting.
enum WriteStatus : std::int16_t {
  kWritten = 0,
  kNothingToDo = 1,
  kKeyNotCreated = 2,
  kValueNotWritten = 3,
};
// "KeyNotCreated" and so on; "Unknown" for a value outside the set.
const char* WriteStatusName(std::int32_t status);

class SettingsRegistry {
 public:
  SettingsRegistry(RegistryBackend& backend, const ReaderVariant& variant, std::string baseKey);

  const std::string& BaseKey() const { return baseKey_; }
  void SetBaseKey(std::string baseKey) { baseKey_ = std::move(baseKey); }

  // Empty when the value cannot be found, is not an accepted type, does not fit its buffer or
  // reads "null" in any letter case.
  std::string ReadRegistrySetting(const std::string& section, const std::string& key, bool perUser = true,
                                  bool fullPath = false) const;

  std::int16_t WriteRegistrySetting(const std::string& section, const std::string& key, const std::string& value,
                                    bool perUser = true, bool fullPath = false) const;

 private:
  std::optional<std::string> Find(Root root, const std::string& path, const std::string& key, std::size_t buffer,
                                  bool acceptMultiString) const;

  RegistryBackend& backend_;
  ReaderVariant variant_;
  std::string baseKey_;
};

// One leading and one trailing backslash removed.
std::string NormaliseSection(const std::string& section);

// The text a stored value stands for: a string up to its first zero; a multi-string with its
// separators kept and only its final character dropped.
std::string ValueText(const RawValue& value);

}  // namespace qx::registry
