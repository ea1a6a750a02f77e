/*
 * Reads the main database settings from the main key, then the log database settings from the
 * "Log" key, and fills gaps in the log set from the main set when both share one database. PerUser
 * is worked out before any other main setting is read, and it decides whether the user's own value
 * or the machine's is tried first. The resolved server name and native-client flag are written
 * back as the user's own values.
 */
#include "conn/db_prefs.h"

#include "conn/scramble.h"

namespace qx::conn {

using registry::SettingsRegistry;

std::string MainDbKey(const std::string& company, const std::string& application, const std::string& suffix) {
  return "Software\\" + company + "\\" + application + "\\DB" + suffix;
}

DbPrefs ReadDbPrefs(registry::RegistryBackend& backend, const std::string& hostKey, const std::string& mainKey) {
  SettingsRegistry reg(backend, registry::kConnReader, hostKey);
  const std::string& k = mainKey;
  auto machine = [&](const char* name) { return reg.ReadRegistrySetting(k, name, false, true); };
  DbPrefs p;

  // When DB_PerUser is missing, per-user reading depends on whether the user has an own, non-blank
  // DBDatabase. Any stored value other than "0" turns it on.
  const std::string perUserFlag = machine("DB_PerUser");
  p.PerUser =
      perUserFlag.empty() ? !Trim(reg.ReadRegistrySetting(k, "DBDatabase", true, true)).empty() : perUserFlag != "0";
  auto first = [&](const char* name) { return reg.ReadRegistrySetting(k, name, p.PerUser, true); };
  // A blank or empty first read falls back to the machine value.
  auto withMachine = [&](const char* name) {
    std::string v = Trim(first(name));
    return v.empty() ? Trim(machine(name)) : v;
  };

  DbSettings& m = p.Main;
  m.Server = withMachine("DBServerName");
  // Stores the resolved server as the user's own value, so a value that came from the machine is
  // found first the next time.
  reg.WriteRegistrySetting(k, "DBServerName", m.Server, true, true);
  m.Database = withMachine("DBDatabase");
  m.User = withMachine("DBUserName");
  if (m.User.empty()) m.User = "sa";
  // Unlike the other fields, the password is not trimmed and has no machine fallback.
  m.Password = UnscramblePassword(first("DBPassword"));
  std::string type = withMachine("DatabaseType");
  m.Type = ToInt16(type.empty() ? "0" : type);
  m.OdbcName = first("ODBCName");
  std::string native = Trim(first("DBSQLNativeClient"));
  if (native.empty()) {
    native = Trim(machine("DBSQLNativeClient"));
    if (native.empty()) native = "0";
    reg.WriteRegistrySetting(k, "DBSQLNativeClient", native, true, true);
  }
  m.NativeClient = native == "1";
  m.FailoverPartner = Trim(first("DBFailoverPartner"));

  auto log = [&](const char* name) { return reg.ReadRegistrySetting("Log", name, false); };
  DbSettings& l = p.Log;
  l.Server = log("DBServerName");
  l.Database = log("DBDatabase");
  l.Type = ToInt16(log("DatabaseType"));
  l.User = log("DBUserName");
  l.NativeClient = ToInt16(log("DBSQLNativeClient")) != 0;
  l.FailoverPartner = Trim(log("DBFailoverPartner"));
  l.Password = UnscramblePassword(log("DBPassword"));
  // A missing CommonDB counts as shared; only "0" gives the log its own database.
  p.LogUsesSameDb = log("CommonDB") != "0";

  if (p.LogUsesSameDb) {
    if (l.Server.empty()) l.Server = m.Server;
    if (l.Database.empty()) {
      l.Database = m.Database;
      // The type goes with the database, so a log type stored without a log database is replaced
      // by the main type.
      l.Type = m.Type;
    }
    if (Trim(l.User).empty()) l.User = m.User;
    if (l.Password.empty()) l.Password = m.Password;
  }

  p.Cursor = machine("CL") == "2" ? kServerCursor : kClientCursor;
  return p;
}

}  // namespace qx::conn
