/*
 * Stands in for the registry backend the accessors use: values live in a map keyed by the folded
 * root, path and name, created keys in a set, so tests seed values with Set, inspect them with Get
 * and HasKey, and switch on failures through the public flags before calling an accessor. Query
 * enforces the caller's buffer size, which is how per-reader length limits are tried without a
 * real registry.
 */
#pragma once
// An in-memory registry for the accessor rules: keys are compared without regard to case, as
// in the real one.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/registry/settings_registry.h"

namespace qx::registry {

class FakeRegistry : public RegistryBackend {
 public:
  static std::string Fold(std::string s) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  }
  static std::string KeyOf(Root root, const std::string& path) {
    return (root == Root::CurrentUser ? "HKCU\\" : "HKLM\\") + Fold(path);
  }

  void Set(Root root, const std::string& path, const std::string& name, const std::string& text,
           ValueType type = ValueType::String) {
    keys_.insert(KeyOf(root, path));
    RawValue v;
    v.Type = type;
    v.Bytes = text;
    // String values keep their terminator, as the registry holds them, so the buffer check in
    // Query counts it.
    if (type == ValueType::String) v.Bytes.push_back('\0');
    values_[KeyOf(root, path) + "|" + Fold(name)] = v;
  }
  const RawValue* Get(Root root, const std::string& path, const std::string& name) const {
    auto it = values_.find(KeyOf(root, path) + "|" + Fold(name));
    return it == values_.end() ? nullptr : &it->second;
  }
  bool HasKey(Root root, const std::string& path) const { return keys_.count(KeyOf(root, path)) > 0; }

  std::optional<RawValue> Query(Root root, const std::string& path, const std::string& name,
                                std::size_t bufferBytes) override {
    ++Queries;
    const RawValue* v = Get(root, path, name);
    if (!v) return std::nullopt;
    // A value larger than the caller's buffer reads as absent; kAnyLength turns the check off.
    if (bufferBytes != kAnyLength && v->Bytes.size() > bufferBytes) return std::nullopt;
    return *v;
  }
  WriteResult CreateAndWrite(Root root, const std::string& path, const std::string* name,
                             const std::string& value) override {
    // The name is logged before any failure check, so refused writes still appear in
    // WriteAttempts.
    if (name) WriteAttempts.push_back(*name);
    if (FailKeys || (RefusedRoot && root == *RefusedRoot)) return WriteResult::KeyFailed;
    keys_.insert(KeyOf(root, path));
    if (!name) return WriteResult::Written;
    // The key is already recorded here, so a value failure leaves the key in place.
    if (FailValues) return WriteResult::ValueFailed;
    Set(root, path, *name, value);
    return WriteResult::Written;
  }

  int Queries = 0;
  std::vector<std::string> WriteAttempts;  // value names, in the order the writes were tried
  bool FailKeys = false;
  bool FailValues = false;
  std::optional<Root> RefusedRoot;  // a root whose keys cannot be opened for writing (a standard user's HKLM)

 private:
  std::set<std::string> keys_;
  std::map<std::string, RawValue> values_;
};

}  // namespace qx::registry
