#pragma once
// The operations of the class Conn, free of COM: host information, cached connections, the
// connection test, stored settings and credentials. The state lives in a ConnThreadState that
// all Conn objects of one thread share.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/registry/settings_registry.h"
#include "conn/database.h"
#include "conn/db_prefs.h"
#include "conn/host_prefs.h"

namespace qx::conn {

struct ConnThreadState {
  HostState Host;
  DbPrefs Prefs;
  std::shared_ptr<DbConnection> Main;
  std::string MainCacheText;
  // Not cached: nothing. Cached but not set (a failed shared-database attempt): nullptr.
  std::optional<std::shared_ptr<DbConnection>> Log;
  std::string LastConnectString;

  // Releases both cached connections.
  void ReleaseConnections() {
    Main.reset();
    MainCacheText.clear();
    Log.reset();
  }
};

struct HostInfo {
  std::string Company, Application, HostFolder, Executable, ExecutablePath;
  std::int16_t Major = 0, Minor = 0, Revision = 0;
};

struct LoginData {
  std::string Server, Database, User, ScrambledPassword;
  std::int16_t Type = 0;
  bool LogUsesSameDb = true;
  bool NativeClient = false;
  std::string FailoverPartner;
};

struct SaveRequest {
  DbSettings Settings;  // server, database, user, plain password, type (+ native, failover)
  bool IsLog = false;
  bool AllUsers = false;
  bool LogUsesSameDb = true;
};

// The word a caller must pass to GetLoginData to receive the scrambled password.
inline constexpr char kExportAccessWord[] = "ZapwQilel";

class ConnService {
 public:
  ConnService(ConnThreadState& state, HostEnvironment& env, registry::RegistryBackend& registry, DbProvider& db);

  void LoadPref();

  bool GetHostInfo(std::string& company, std::string& application);
  bool GetHostInfoEx(const std::string& company, const std::string& appName, HostInfo& out);
  std::string GetLanguage();

  // ConnError (-71, -72, -73) on failure as described for each; false without an error when
  // nothing could be opened.
  bool GetConnection(std::shared_ptr<DbConnection>& out, std::string& company, std::string& appName);
  bool GetLOGConnection(std::shared_ptr<DbConnection>& out, std::string& company, std::string& appName);
  bool TestConnection(const DbSettings& settings, bool allowNativeClient, bool showErr);

  // SaveToRegistry(Ex); returns the AllUsers flag as written (forced on for the log).
  bool SaveToRegistry(const SaveRequest& request, bool extended);
  LoginData GetLoginData(bool logData, const std::string& accessWord);
  std::string GetDBSetting(std::int32_t setting);

  const ConnThreadState& State() const { return state_; }

 private:
  void InitConnectString(DbConnection& conn);
  bool InitLogConnectString(std::shared_ptr<DbConnection>& log);
  bool TestDBConnection2(DbConnection& conn, bool report);
  void OpenWith(DbConnection& conn, const DbSettings& settings, bool allowNativeClient, const char* routine);
  std::shared_ptr<DbConnection> NewConnection();

  ConnThreadState& state_;
  HostEnvironment& env_;
  registry::RegistryBackend& registry_;
  DbProvider& db_;
};

}  // namespace qx::conn
