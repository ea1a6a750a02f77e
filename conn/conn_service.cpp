/*
 * Carries out the Conn operations against a per-thread ConnThreadState. Host data and preferences
 * are reloaded from the registry at the start of each operation, and connections come from the
 * DbProvider. The main connection is cached under a key text built from company, application and
 * suffix. The log connection either has its own connection or reuses the main one. Errors that
 * callers must see are thrown as ConnError; a plain false means nothing could be opened.
 */
#include "conn/conn_service.h"

#include "conn/app_name.h"
#include "conn/scramble.h"

namespace qx::conn {

namespace {

const char kTestQuery[] = "SELECT * FROM Patient_T, Version WHERE PatientID=1;";
// Error number of "cannot create object".
constexpr std::int32_t kCannotCreateObject = 429;

}  // namespace

ConnService::ConnService(ConnThreadState& state, HostEnvironment& env, registry::RegistryBackend& registry,
                         DbProvider& db)
    : state_(state), env_(env), registry_(registry), db_(db) {}

void ConnService::LoadPref() {
  LoadHost(state_.Host, env_, registry_);
  const HostState& h = state_.Host;
  // Host data must be loaded first, since the main database key is derived from its company,
  // application and suffix.
  state_.Prefs = ReadDbPrefs(registry_, h.HostKey, MainDbKey(h.Company, h.Application, h.Suffix));
}

bool ConnService::GetHostInfo(std::string& company, std::string& application) {
  LoadPref();
  company = state_.Host.Company;
  application = state_.Host.Application;
  return !company.empty() && !application.empty();
}

bool ConnService::GetHostInfoEx(const std::string& company, const std::string& appName, HostInfo& out) {
  std::string c = Trim(company);
  if (!c.empty()) state_.Host.Company = c;
  AppName app = SplitAppName(appName);
  if (!app.Application.empty()) {
    state_.Host.Application = app.Application;
    state_.Host.Suffix = app.SecondPart;
  }
  LoadPref();
  const HostState& h = state_.Host;
  out.Company = h.Company;
  out.Application = h.Application;
  out.HostFolder = h.HostFolder;
  out.Executable = h.Executable;
  out.ExecutablePath = h.ExecutablePath;
  out.Major = h.Major;
  out.Minor = h.Minor;
  out.Revision = h.Revision;
  return !out.Company.empty() && !out.Application.empty();
}

std::string ConnService::GetLanguage() {
  LoadPref();
  return state_.Host.Language.empty() ? "English" : state_.Host.Language;
}

std::shared_ptr<DbConnection> ConnService::NewConnection() {
  auto conn = db_.NewConnection();
  if (!conn) {
    // Throwing here means callers never receive a null connection.
    throw ConnError(kCannotCreateObject, "QXConn.Conn",
                    "QXConn.Conn error: the database connection object cannot be created.");
  }
  return conn;
}

void ConnService::OpenWith(DbConnection& conn, const DbSettings& settings, bool allowNativeClient,
                           const char* routine) {
  const std::string text = BuildConnectString(settings, allowNativeClient);
  // Recorded before the attempt, so it holds the text that was tried even when Open fails.
  state_.LastConnectString = text;
  if (!conn.Open(text)) throw OpenFailedError(routine, conn.LastFailure(), settings);
}

void ConnService::InitConnectString(DbConnection& conn) {
  conn.SetCursorLocation(state_.Prefs.Cursor);
  // Cursor location is set before any open. When the main settings do not call for a connection,
  // it is left unopened.
  if (OpensConnection(state_.Prefs.Main)) {
    OpenWith(conn, state_.Prefs.Main, true, "QXConn.InitConnectString");
  }
}

bool ConnService::InitLogConnectString(std::shared_ptr<DbConnection>& log) {
  const DbPrefs& p = state_.Prefs;
  // With a separate log database, the connection is opened only for SQL Server or Jet types, and
  // true is returned whether or not it opened.
  if (!p.LogUsesSameDb) {
    log->SetCursorLocation(p.Cursor);
    if ((p.Log.Type == kSqlServer || p.Log.Type == kJet) && OpensConnection(p.Log)) {
      OpenWith(*log, p.Log, true, "QXConn.InitConnectString");
    }
    return true;
  }
  // With a shared database the log connection passed in is discarded. log becomes the cached main
  // connection, which is created and cached with its key text if needed, or nullptr when that
  // connection is not usable.
  if (!state_.Main) {
    auto main = NewConnection();
    const HostState& h = state_.Host;
    state_.Main = main;
    state_.MainCacheText = h.Company + "|" + h.Application + "|" + h.Suffix;
    InitConnectString(*main);
    log = TestDBConnection2(*main, true) ? main : nullptr;
  } else {
    log = state_.Main->IsOpen() ? state_.Main : nullptr;
  }
  return log != nullptr;
}

bool ConnService::TestDBConnection2(DbConnection& conn, bool report) {
  // A connect string shorter than two characters is treated as not connected, and no query is run.
  if (conn.ConnectString().size() < 2) return false;
  std::optional<std::string> unused;
  if (conn.Query(kTestQuery, "", unused)) return true;
  if (!report) return false;
  ConnError e = TestQueryError(conn.LastFailure(), state_.Prefs.Main.Password);
  // The description is also stripped of the log password before the error is thrown.
  e.Description = HidePassword(e.Description, state_.Prefs.Log.Password);
  throw e;
}

bool ConnService::GetConnection(std::shared_ptr<DbConnection>& out, std::string& company, std::string& appName) {
  // Taken before the host fields change, so it compares the old key with the new one.
  const std::string previousCacheText = state_.MainCacheText;
  std::string c = Trim(company);
  if (!c.empty()) state_.Host.Company = c;
  AppName app = SplitAppName(appName);
  if (!app.Application.empty()) {
    state_.Host.Application = app.Application;
    // The suffix gets a trailing underscore: a second part "B" makes it "B_", and the key text
    // becomes "Co|App|B_".
    state_.Host.Suffix = app.SecondPart.empty() ? std::string() : app.SecondPart + "_";
  }
  LoadPref();
  const HostState& h = state_.Host;
  company = h.Company;
  appName = h.Application;
  const std::string cacheText = h.Company + "|" + h.Application + "|" + h.Suffix;

  // A cached connection with the same key is reused if it is open. If it is closed, an error is
  // thrown instead of reconnecting.
  if (state_.Main && previousCacheText == cacheText) {
    if (state_.Main->IsOpen()) {
      out = state_.Main;
      return true;
    }
    out.reset();
    throw NotOpenError("GetConnection", state_.Main->LastFailure(), state_.Prefs.Main.Password);
  }
  out.reset();
  auto conn = NewConnection();
  // The new connection is cached before it is opened. After a failed open, a repeat call with the
  // same host therefore reaches the cached branch above.
  state_.Main = conn;
  state_.MainCacheText = cacheText;
  InitConnectString(*conn);
  if (!TestDBConnection2(*conn, true)) return false;
  out = conn;
  return true;
}

bool ConnService::GetLOGConnection(std::shared_ptr<DbConnection>& out, std::string& company, std::string& appName) {
  std::string c = Trim(company);
  if (!c.empty()) state_.Host.Company = c;
  // The application name is trimmed as a whole here, with no suffix split, and the suffix stays as
  // it was.
  std::string a = Trim(appName);
  if (!a.empty()) state_.Host.Application = a;
  LoadPref();
  company = state_.Host.Company;
  appName = state_.Host.Application;
  out.reset();

  // A cached nullptr records an earlier shared-database attempt that failed; it is retried like an
  // empty cache.
  const bool cachedButNotSet = state_.Log && !*state_.Log;
  if (!state_.Log || cachedButNotSet) {
    std::shared_ptr<DbConnection> log = NewConnection();
    state_.Log = log;
    InitLogConnectString(log);
    // Stored again because InitLogConnectString may replace log with the main connection or
    // nullptr.
    state_.Log = log;
    if (!log || !TestDBConnection2(*log, true)) return false;
    out = log;
    return true;
  }
  if ((*state_.Log)->IsOpen()) {
    out = *state_.Log;
    return true;
  }
  throw NotOpenError("GetLOGConnection", (*state_.Log)->LastFailure(), state_.Prefs.Log.Password);
}

bool ConnService::TestConnection(const DbSettings& settings, bool allowNativeClient, bool showErr) {
  LoadPref();
  auto conn = NewConnection();
  // Only SQL Server and Jet settings are opened; the connection is local and never cached.
  if (settings.Type == kSqlServer || settings.Type == kJet) {
    if (!conn->Open(BuildConnectString(settings, allowNativeClient))) {
      if (showErr) throw OpenFailedError("QXConn.TestConnection", conn->LastFailure(), settings);
      return false;
    }
  }
  return TestDBConnection2(*conn, false);
}

bool ConnService::SaveToRegistry(const SaveRequest& r, bool extended) {
  LoadPref();
  registry::SettingsRegistry reg(registry_, registry::kConnReader, state_.Host.HostKey);
  bool allUsers = r.AllUsers;
  // Main settings go to "DB" plus the suffix. Log settings go to "Log" and are always written for
  // all users.
  std::string section = "DB" + state_.Host.Suffix;
  if (r.IsLog) {
    section = "Log";
    allUsers = true;
  }
  // Write failures are ignored throughout.
  auto writeCommonDb = [&] {
    if (r.IsLog) reg.WriteRegistrySetting(section, "CommonDB", r.LogUsesSameDb ? "1" : "0", false);
  };
  writeCommonDb();
  const DbSettings& s = r.Settings;
  const bool perUser = !allUsers;
  reg.WriteRegistrySetting(section, "DBServerName", s.Server, perUser);
  reg.WriteRegistrySetting(section, "DBDatabase", s.Database, perUser);
  reg.WriteRegistrySetting(section, "DatabaseType", std::to_string(s.Type), perUser);
  reg.WriteRegistrySetting(section, "DBUserName", s.User, perUser);
  reg.WriteRegistrySetting(section, "DBPassword", ScramblePassword(s.Password), perUser);
  // For all users the values are written machine-wide and the per-user copies are overwritten with
  // a single space.
  if (allUsers) {
    for (const char* name : {"DBServerName", "DBDatabase", "DBUserName", "DBPassword"}) {
      reg.WriteRegistrySetting(section, name, " ", true);
    }
  }
  if (extended) {
    // The extended values use "DB" without the suffix.
    std::string exSection = r.IsLog ? "Log" : "DB";
    if (r.IsLog) writeCommonDb();
    reg.WriteRegistrySetting(exSection, "DBFailoverPartner", s.FailoverPartner + " ", perUser);
    reg.WriteRegistrySetting(exSection, "DBSQLNativeclient", s.NativeClient ? "1" : "0", perUser);
    if (allUsers) {
      reg.WriteRegistrySetting(exSection, "DBFailoverPartner", " ", true);
      reg.WriteRegistrySetting(exSection, "DBSQLNativeclient", " ", true);
    }
  }
  return allUsers;
}

LoginData ConnService::GetLoginData(bool logData, const std::string& accessWord) {
  LoadPref();
  const DbSettings& s = logData ? state_.Prefs.Log : state_.Prefs.Main;
  LoginData d;
  d.Server = s.Server;
  d.Database = s.Database;
  d.User = s.User;
  d.Type = s.Type;
  d.LogUsesSameDb = state_.Prefs.LogUsesSameDb;
  d.NativeClient = s.NativeClient;
  d.FailoverPartner = s.FailoverPartner;
  // The password is returned scrambled only when the access word matches kExportAccessWord;
  // otherwise the text is "-".
  d.ScrambledPassword = accessWord == kExportAccessWord ? ScramblePassword(s.Password) : "-";
  return d;
}

std::string ConnService::GetDBSetting(std::int32_t setting) {
  // Without a cached main connection, GetConnection is run to create one with the thread's current
  // host.
  if (!state_.Main) {
    std::shared_ptr<DbConnection> unused;
    std::string company, application;
    GetConnection(unused, company, application);
  } else {
    LoadPref();
  }
  // An empty text covers no connection, a failed query and a null ListText value alike.
  if (!state_.Main || !state_.Main->IsOpen()) return {};
  std::optional<std::string> value;
  if (!state_.Main->Query("SELECT * FROM GlobalList_T Where ListID=" + std::to_string(setting), "ListText", value)) {
    return {};
  }
  return value.value_or(std::string());
}

}  // namespace qx::conn
