/*
 * Reads and writes string settings in the registry below a base key, through whichever
 * RegistryBackend it is given. A per-user read looks in the current user's key first, then in the
 * machine's DefaultUserSettings key below the same base, and copies a default it finds into the
 * user's key. A machine read uses only the machine key. Buffer sizes and whether multi-strings
 * count come from the ReaderVariant. A write maps the backend's result onto a fixed 16-bit status.
 */
#include "common/registry/settings_registry.h"

#include <algorithm>
#include <cctype>

namespace qx::registry {

const char* WriteResultName(WriteResult result) {
  switch (result) {
    case WriteResult::Written: return "Written";
    case WriteResult::KeyFailed: return "KeyFailed";
    case WriteResult::ValueFailed: return "ValueFailed";
  }
  // Reached only by a value cast from outside the enumeration.
  return "Unknown";
}

const char* WriteStatusName(std::int32_t status) {
  switch (status) {
    case kWritten: return "Written";
    case kNothingToDo: return "NothingToDo";
    case kKeyNotCreated: return "KeyNotCreated";
    case kValueNotWritten: return "ValueNotWritten";
    default: return "Unknown";
  }
}

namespace {

const char kDefaults[] = "DefaultUserSettings";

bool IsNullText(const std::string& text) {
  static const char kNull[] = "null";
  // The test ignores case, so "NULL" and "Null" match; only text of exactly four characters can
  // match.
  if (text.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kNull[i]) return false;
  }
  return true;
}

std::string Join(const std::string& base, const std::string& section) {
  // An empty section leaves the base unchanged with no trailing backslash; otherwise Join("A",
  // "B") gives "A\B".
  return section.empty() ? base : base + "\\" + section;
}

}  // namespace

std::string NormaliseSection(const std::string& section) {
  std::string s = section;
  // Only one backslash is taken from each end, so a section with two leading backslashes keeps one
  // of them.
  if (!s.empty() && s.front() == '\\') s.erase(0, 1);
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

std::string ValueText(const RawValue& value) {
  if (value.Type == ValueType::MultiString) {
    if (value.Bytes.empty()) return {};
    // Only the last byte goes, and the inner zeros stay as separators: "a\0b\0\0" becomes
    // "a\0b\0".
    return value.Bytes.substr(0, value.Bytes.size() - 1);
  }
  // find gives npos when there is no zero, and substr then keeps the whole string.
  return value.Bytes.substr(0, value.Bytes.find('\0'));
}

SettingsRegistry::SettingsRegistry(RegistryBackend& backend, const ReaderVariant& variant, std::string baseKey)
    : backend_(backend), variant_(variant), baseKey_(std::move(baseKey)) {}

std::optional<std::string> SettingsRegistry::Find(Root root, const std::string& path, const std::string& key,
                                                  std::size_t buffer, bool acceptMultiString) const {
  auto raw = backend_.Query(root, path, key, buffer);
  if (!raw) return std::nullopt;
  bool accepted = raw->Type == ValueType::String || (acceptMultiString && raw->Type == ValueType::MultiString);
  if (!accepted) return std::nullopt;
  return ValueText(*raw);
}

std::string SettingsRegistry::ReadRegistrySetting(const std::string& sectionIn, const std::string& key, bool perUser,
                                                  bool fullPath) const {
  // An empty key reads nothing and never reaches the backend.
  if (key.empty()) return {};
  std::string section = NormaliseSection(sectionIn);
  std::string base = baseKey_;
  // With fullPath the section is the whole path below the root, and the base key is ignored.
  if (fullPath) {
    base = section;
    section.clear();
  }

  std::optional<std::string> found;
  if (perUser) {
    const std::string userPath = Join(base, section);
    found = Find(Root::CurrentUser, userPath, key, variant_.PerUserBuffer, false);
    if (!found) {
      // The defaults path is base\DefaultUserSettings\section. With fullPath this puts
      // DefaultUserSettings directly below the given path.
      found = Find(Root::LocalMachine, Join(base + "\\" + kDefaults, section), key, variant_.DefaultsBuffer, false);
      // The administrator's default becomes the user's own value; a failed copy is ignored.
      if (found) backend_.CreateAndWrite(Root::CurrentUser, userPath, &key, *found);
    }
  } else {
    // Only a machine read can accept a multi-string, and only when the variant allows it.
    found =
        Find(Root::LocalMachine, Join(base, section), key, variant_.MachineBuffer, variant_.MachineAcceptsMultiString);
  }
  if (!found || IsNullText(*found)) return {};
  return *found;
}

std::int16_t SettingsRegistry::WriteRegistrySetting(const std::string& sectionIn, const std::string& key,
                                                    const std::string& value, bool perUser, bool fullPath) const {
  // Nothing happens only when both are empty. An empty key with a section still creates the key
  // but writes no value, because the name is passed as null.
  if (sectionIn.empty() && key.empty()) return kNothingToDo;
  std::string section = NormaliseSection(sectionIn);
  std::string base = baseKey_;
  if (fullPath) {
    base = section;
    section.clear();
  }
  const Root root = perUser ? Root::CurrentUser : Root::LocalMachine;
  switch (backend_.CreateAndWrite(root, Join(base, section), key.empty() ? nullptr : &key, value)) {
    case WriteResult::Written: return kWritten;
    case WriteResult::KeyFailed: return kKeyNotCreated;
    case WriteResult::ValueFailed: return kValueNotWritten;
  }
  // A result outside the enumeration is reported as a value that was not written.
  return kValueNotWritten;
}

}  // namespace qx::registry
