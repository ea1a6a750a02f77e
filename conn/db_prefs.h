#pragma once
// The database settings of the main and the log database, read from the registry below the
// host key.
#include <cstdint>
#include <string>

#include "common/registry/settings_registry.h"
#include "conn/db_settings.h"

namespace qx::conn {

struct DbPrefs {
  DbSettings Main;
  DbSettings Log;
  bool LogUsesSameDb = true;
  bool PerUser = false;
  std::int16_t Cursor = kClientCursor;
};

// The main key: "Software\{company}\{application}\DB{suffix}".
std::string MainDbKey(const std::string& company, const std::string& application, const std::string& suffix);

// Reads both sets. Seeds the user's own "DBServerName" and "DBSQLNativeClient" as it goes.
DbPrefs ReadDbPrefs(registry::RegistryBackend& backend, const std::string& hostKey, const std::string& mainKey);

}  // namespace qx::conn
