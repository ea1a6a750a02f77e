/*
 * Unit tests of ConnService and host-name detection, run against a fake registry, a fake host
 * environment and a fake database. FakeEnv answers INI reads from a map keyed "file|section|key"
 * and file versions from a second map. FakeDb hands out FakeConnections that all share one
 * FakeDbBehaviour, so a test can switch open and query success, seed query results, and count
 * every open and connect string. The fixture builds the service over its own registry,
 * environment, database and thread state, and seeds plugins.ini in the module folder's plugins
 * subfolder with the company and host application names.
 */
#include "conn/conn_service.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "conn/scramble.h"
#include "tests/registry/fake_registry.h"

namespace qx::conn {
namespace {

using registry::FakeRegistry;
using registry::Root;

class FakeEnv : public HostEnvironment {
 public:
  std::string ReadIni(const std::string& section, const std::string& key, const std::string& file) override {
    ++IniReads;
    auto it = Ini.find(file + "|" + section + "|" + key);
    return it == Ini.end() ? "" : it->second;
  }
  std::string ModuleFolder() override { return "C:\\Host\\Bin"; }
  // A path with no version entry gives an empty text, which GetHostInfoEx reports as version
  // 0.0.0.
  std::string FileVersion(const std::string& path) override {
    auto it = Versions.find(path);
    return it == Versions.end() ? "" : it->second;
  }
  std::map<std::string, std::string> Ini, Versions;
  int IniReads = 0;
};

// A database whose answers the test sets: whether opening works, whether queries work, and the
// field value of the GlobalList_T rows. Every failure text carries the connection string.
struct FakeDbBehaviour {
  bool OpenWorks = true;
  bool QueryWorks = true;
  std::map<std::string, std::string> Rows;  // query -> first-row field value
  int Opens = 0;
  // Every connect string passed to Open, in order; tests read back() for the latest one.
  std::vector<std::string> Strings;
};

class FakeConnection : public DbConnection {
 public:
  // Holds a reference to the behaviour owned by FakeDb, so a connection must not outlive that
  // FakeDb.
  explicit FakeConnection(FakeDbBehaviour& b) : b_(b) {}
  void SetCursorLocation(std::int16_t location) override { Cursor = location; }
  bool Open(const std::string& text) override {
    ++b_.Opens;
    b_.Strings.push_back(text);
    text_ = text;
    open_ = b_.OpenWorks;
    // The failure text quotes the whole connect string, password included, so tests can check that
    // the service keeps the password out of the errors it raises.
    if (!open_) failure_ = {-2147467259, "cannot open '" + text + "'"};
    return open_;
  }
  bool IsOpen() override { return open_; }
  std::string ConnectString() const override { return text_; }
  bool Query(const std::string& sql, const std::string& field, std::optional<std::string>& value) override {
    // Query fails on a closed connection or when QueryWorks is off. Otherwise it succeeds even for
    // SQL that was never seeded.
    if (!open_ || !b_.QueryWorks) {
      failure_ = {-2147217865, "query failed on " + text_};
      return false;
    }
    auto it = b_.Rows.find(sql);
    // value is cleared first, so an unseeded query or an empty field name leaves no stale result.
    value.reset();
    if (!field.empty() && it != b_.Rows.end()) value = it->second;
    return true;
  }
  // Close only clears the open flag; tests use it to leave a closed connection in the service's
  // cache.
  void Close() override { open_ = false; }
  DbFailure LastFailure() const override { return failure_; }
  std::int16_t Cursor = 0;

 private:
  FakeDbBehaviour& b_;
  std::string text_;
  bool open_ = false;
  DbFailure failure_;
};

class FakeDb : public DbProvider {
 public:
  // Each call makes a new object, so comparing shared_ptrs tells a cached connection from a newly
  // opened one.
  std::shared_ptr<DbConnection> NewConnection() override { return std::make_shared<FakeConnection>(Behaviour); }
  FakeDbBehaviour Behaviour;
};

const char kHostKey[] = "Software\\Quendrix AB\\Quendrix 3";

class ConnServiceTest : public ::testing::Test {
 protected:
  // These INI entries sit under ModuleFolder's plugins subfolder, where detection finds them
  // without touching the registry.
  ConnServiceTest() : service(state, env, reg, db) {
    env.Ini["C:\\Host\\Bin\\plugins\\plugins.ini|Settings|Company"] = "Quendrix AB";
    env.Ini["C:\\Host\\Bin\\plugins\\plugins.ini|Settings|HostApp"] = "Quendrix 3";
  }
  void Machine(const std::string& section, const std::string& name, const std::string& value) {
    // An empty section writes to the host key itself, as the host path value in
    // HostFileVersionAndLanguage needs.
    reg.Set(Root::LocalMachine, std::string(kHostKey) + (section.empty() ? "" : "\\" + section), name, value);
  }
  // Type "2" is an ODBC data source. With the defaults, GetConnection builds "DSN=QxDsn;User
  // ID=u;Password=pw".
  void UseDsn(const std::string& password = "pw") {
    Machine("DB", "DatabaseType", "2");
    Machine("DB", "ODBCName", "QxDsn");
    Machine("DB", "DBUserName", "u");
    Machine("DB", "DBPassword", ScramblePassword(password));
  }

  FakeRegistry reg;
  FakeEnv env;
  FakeDb db;
  ConnThreadState state;
  ConnService service;
};

TEST_F(ConnServiceTest, IniNextToTheLibraryNeedsNoRegistry) {
  HostState host;
  DetectHostNames(host, env, reg);
  EXPECT_EQ(host.Company, "Quendrix AB");
  EXPECT_EQ(host.Application, "Quendrix 3");
  // Queries staying at 0 shows the INI answer is taken before any registry probe.
  EXPECT_EQ(reg.Queries, 0);
}

TEST_F(ConnServiceTest, ParentIniGivesBothNames) {
  // Only the INI one folder above the module folder is left, and it supplies both names.
  env.Ini.clear();
  env.Ini["C:\\Host\\plugins.ini|Settings|Company"] = "Brennic";
  env.Ini["C:\\Host\\plugins.ini|Settings|HostApp"] = "Pixmora 3";
  HostState host;
  DetectHostNames(host, env, reg);
  EXPECT_EQ(host.Company, "Brennic");
  EXPECT_EQ(host.Application, "Pixmora 3");
}

TEST_F(ConnServiceTest, RegistryProbeOrders) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> installed;  // key, path value
    const char* company;
    const char* application;
  } cases[] = {
      {"nothing installed", {}, "Velmar Data AB", "Quendrix 3"},
      {"only Quendrix AB Corvane: company probe misses, application probe hits",
       {{"SOFTWARE\\Quendrix AB\\Corvane 3", "CorvanePath"}},
       "Quendrix AB",
       "Corvane 3"},
      {"first hit of the company probe wins",
       {{"SOFTWARE\\Brennic\\Pixmora 3", "PixmoraPath"},
        {"SOFTWARE\\Pellwick Imaging\\Olvex Dental Enterprise Viewer 3", "OlvexViewPath"}},
       "Pellwick Imaging",
       "Olvex Dental Enterprise Viewer 3"},
      {"key names ignore letter case",
       {{"software\\velmar data ab\\quendrix 3", "QuendrixPath"}},
       "Velmar Data AB",
       "Quendrix 3"},
      {"lower-case Velmar Corvane found by the company probe",
       {{"SOFTWARE\\Velmar data AB\\Corvane 3", "CorvanePath"}},
       "Velmar data AB",
       "Corvane 3"},
  };
  for (const Case& c : cases) {
    // Each case gets its own registry and an environment with no INI entries, so only the registry
    // probe decides the names.
    FakeRegistry r;
    FakeEnv noIni;
    // Each installed key gets a non-empty path value, which is what counts as installed.
    for (const auto& [key, value] : c.installed) r.Set(Root::LocalMachine, key, value, "C:\\x.exe");
    HostState host;
    DetectHostNames(host, noIni, r);
    EXPECT_EQ(host.Company, c.company) << c.name;
    EXPECT_EQ(host.Application, c.application) << c.name;
  }
  // An empty path value does not count as installed.
  FakeRegistry r;
  FakeEnv noIni;
  r.Set(Root::LocalMachine, "SOFTWARE\\Brennic\\Pixmora 3", "PixmoraPath", "");
  HostState host;
  DetectHostNames(host, noIni, r);
  // With nothing counted as installed, the default application is chosen.
  EXPECT_EQ(host.Application, "Quendrix 3");
}

TEST_F(ConnServiceTest, HostFileVersionAndLanguage) {
  // The path value is set on the host key itself. GetHostInfoEx with empty names then uses the
  // detected host and splits the path into folder and file name.
  Machine("", "QuendrixPath", "C:\\Program Files\\Quendrix\\Quendrix.exe");
  env.Versions["C:\\Program Files\\Quendrix\\Quendrix.exe"] = "3.1.0.1199";
  // The language comes from this value under DefaultUserSettings, with the key name spelled
  // exactly as written here.
  reg.Set(Root::LocalMachine, std::string(kHostKey) + "\\DefaultUserSettings\\Preferrences", "Language", "Svenska");
  HostInfo info;
  EXPECT_TRUE(service.GetHostInfoEx("", "", info));
  EXPECT_EQ(info.Executable, "Quendrix.exe");
  EXPECT_EQ(info.HostFolder, "C:\\Program Files\\Quendrix");
  EXPECT_EQ(info.ExecutablePath, "C:\\Program Files\\Quendrix\\Quendrix.exe");
  EXPECT_EQ(info.Major, 3);
  EXPECT_EQ(info.Minor, 1);
  EXPECT_EQ(info.Revision, 1199);
  EXPECT_EQ(service.GetLanguage(), "Svenska");

  // A host without a version resource reports 0.0.0.
  env.Versions.clear();
  EXPECT_TRUE(service.GetHostInfoEx("", "", info));
  EXPECT_EQ(info.Major + info.Minor + info.Revision, 0);
}

TEST(HostPrefs, VersionTextsAndFolderCompany) {
  const struct {
    const char* text;
    int major, minor, revision;
  } versions[] = {{"3.1.0.1199", 3, 1, 1199}, {"7.2", 7, 2, 2},        {"5", 5, 0, 0}, {"", 0, 0, 0},
                  {"a.b.c.d", 0, 0, 0},       {"1.2.3.99999", 1, 2, 0}};
  for (const auto& v : versions) {
    // As the table shows, text that is not all numbers gives 0.0.0, and a single part leaves Minor
    // and Revision at 0. "7.2" gives Revision 2, and "1.2.3.99999" gives Revision 0 while Major
    // and Minor stay 1 and 2.
    FileVersionParts p = ParseFileVersion(v.text);
    EXPECT_EQ(p.Major, v.major) << v.text;
    EXPECT_EQ(p.Minor, v.minor) << v.text;
    EXPECT_EQ(p.Revision, v.revision) << v.text;
  }
  // This one company name, in any letter case, maps to the data-folder company; any other name
  // passes through unchanged.
  EXPECT_EQ(DataFolderCompany("Velmar data AB"), "Quendrix AB");
  EXPECT_EQ(DataFolderCompany("VELMAR DATA AB"), "Quendrix AB");
  EXPECT_EQ(DataFolderCompany("Velmar Data AB"), "Quendrix AB");
  EXPECT_EQ(DataFolderCompany("Brennic"), "Brennic");
}

TEST_F(ConnServiceTest, SuffixSelectsTheDbKey) {
  HostInfo info;
  // The part after the backslash is kept as the suffix, and Application holds only the base name.
  service.GetHostInfoEx("", "Quendrix 3\\Archive", info);
  EXPECT_EQ(info.Application, "Quendrix 3");
  EXPECT_EQ(state.Host.Suffix, "Archive");

  UseDsn();
  reg.Set(Root::LocalMachine, std::string(kHostKey) + "\\DBArchive_", "ODBCName", "ArchiveDsn");
  reg.Set(Root::LocalMachine, std::string(kHostKey) + "\\DBArchive_", "DatabaseType", "2");
  std::shared_ptr<DbConnection> conn;
  std::string company, app = "Quendrix 3\\Archive";
  EXPECT_TRUE(service.GetConnection(conn, company, app));
  // GetConnection rewrites app to the base name as well.
  EXPECT_EQ(app, "Quendrix 3");
  // The Archive section sets no user or password, so the defaults "sa" and an empty password
  // apply; the DB section's "u" is not carried over.
  EXPECT_EQ(db.Behaviour.Strings.back(), "DSN=ArchiveDsn;User ID=sa;Password=");

  SaveRequest save;
  save.Settings.Server = "arch";
  // The save also goes to the suffixed section, under the current user.
  service.SaveToRegistry(save, false);
  ASSERT_NE(reg.Get(Root::CurrentUser, std::string(kHostKey) + "\\DBArchive_", "DBServerName"), nullptr);
}

TEST_F(ConnServiceTest, SettingsDefaultsAndUserFallback) {
  // With an empty registry, the defaults are user "sa", SQL Server, a log kept in the same
  // database, and "-" for the password when no access word is given.
  LoginData d = service.GetLoginData(false, "");
  EXPECT_EQ(d.User, "sa");
  EXPECT_EQ(d.Type, kSqlServer);
  EXPECT_EQ(d.ScrambledPassword, "-");
  EXPECT_TRUE(d.LogUsesSameDb);
  // The server read seeds the user's own value; the native-client flag is seeded with "0".
  ASSERT_NE(reg.Get(Root::CurrentUser, std::string(kHostKey) + "\\DB", "DBServerName"), nullptr);
  const auto* native = reg.Get(Root::CurrentUser, std::string(kHostKey) + "\\DB", "DBSQLNativeClient");
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(registry::ValueText(*native), "0");

  // Per-user settings when the user has a database of his own.
  reg.Set(Root::CurrentUser, std::string(kHostKey) + "\\DB", "DBDatabase", "Mine");
  // The user's own database wins over the machine's while DB_PerUser is unset.
  Machine("DB", "DBDatabase", "Shared");
  Machine("DB", "DBServerName", "srv");
  d = service.GetLoginData(false, "");
  EXPECT_EQ(d.Database, "Mine");
  EXPECT_EQ(d.Server, "srv");
  // DB_PerUser "0" turns per-user values off, so the machine database applies.
  Machine("DB", "DB_PerUser", "0");
  EXPECT_EQ(service.GetLoginData(false, "").Database, "Shared");
}

TEST_F(ConnServiceTest, SaveThenLoginDataWithTheAccessWord) {
  SaveRequest save;
  // The password holds a tab and a space, to check that the scrambled form keeps both.
  save.Settings = {"srv", "QDB", "admin", "p\tss word", kSqlServer, false, "", ""};
  save.AllUsers = true;
  EXPECT_TRUE(service.SaveToRegistry(save, false));
  // The user's own values are blanks, so the machine values apply.
  EXPECT_EQ(registry::ValueText(*reg.Get(Root::CurrentUser, std::string(kHostKey) + "\\DB", "DBUserName")), " ");
  EXPECT_EQ(registry::ValueText(*reg.Get(Root::LocalMachine, std::string(kHostKey) + "\\DB", "DBPassword")),
            ScramblePassword("p\tss word"));

  const struct {
    const char* word;
    std::string expected;
  } cases[] = {{"ZapwQilel", ScramblePassword("p\tss word")}, {"zapwqilel", "-"}, {"", "-"}, {"ZapwQilel ", "-"}};
  for (const auto& c : cases) {
    LoginData d = service.GetLoginData(false, c.word);
    // Server, database and user come from the machine values in every case, whatever the word.
    EXPECT_EQ(d.Server, "srv");
    EXPECT_EQ(d.Database, "QDB");
    EXPECT_EQ(d.User, "admin");
    EXPECT_EQ(d.ScrambledPassword, c.expected) << c.word;
  }
}

TEST_F(ConnServiceTest, LogSaveIsAlwaysMachineWide) {
  SaveRequest save;
  save.Settings = {"logsrv", "LogDB", "lu", "lp", kSqlServer, true, "mirror", ""};
  save.IsLog = true;
  save.AllUsers = false;
  save.LogUsesSameDb = false;
  // Log settings go to the machine hive even though AllUsers is false.
  EXPECT_TRUE(service.SaveToRegistry(save, true));
  const std::string log = std::string(kHostKey) + "\\Log";
  EXPECT_EQ(registry::ValueText(*reg.Get(Root::LocalMachine, log, "DBServerName")), "logsrv");
  // LogUsesSameDb false is stored as CommonDB "0".
  EXPECT_EQ(registry::ValueText(*reg.Get(Root::LocalMachine, log, "CommonDB")), "0");
  // The failover partner is stored with a trailing space and read back trimmed.
  EXPECT_EQ(registry::ValueText(*reg.Get(Root::LocalMachine, log, "DBFailoverPartner")), "mirror ");
  LoginData d = service.GetLoginData(true, "");
  EXPECT_EQ(d.Server, "logsrv");
  EXPECT_EQ(d.FailoverPartner, "mirror");
  EXPECT_TRUE(d.NativeClient);
  EXPECT_FALSE(d.LogUsesSameDb);
}

TEST_F(ConnServiceTest, ConnectionIsCachedByCompanyApplicationAndSuffix) {
  UseDsn();
  std::shared_ptr<DbConnection> a, b, c;
  std::string company, app;
  // Empty company and app are filled in from detection.
  ASSERT_TRUE(service.GetConnection(a, company, app));
  EXPECT_EQ(company, "Quendrix AB");
  EXPECT_EQ(app, "Quendrix 3");
  ASSERT_TRUE(service.GetConnection(b, company, app));
  EXPECT_EQ(a, b);
  // The second call returns the cached object, so Open ran only once.
  EXPECT_EQ(db.Behaviour.Opens, 1);
  EXPECT_EQ(db.Behaviour.Strings[0], "DSN=QxDsn;User ID=u;Password=pw");

  std::string other = "Corvane 3";
  reg.Set(Root::LocalMachine, "Software\\Quendrix AB\\Corvane 3\\DB", "DatabaseType", "2");
  // A different application has its own cache entry, so a second connection opens.
  ASSERT_TRUE(service.GetConnection(c, company, other));
  EXPECT_NE(a, c);
  EXPECT_EQ(db.Behaviour.Opens, 2);

  // A cached connection that was closed is reported, not reopened.
  c->Close();
  try {
    service.GetConnection(c, company, other);
    FAIL() << "no error";
  } catch (const ConnError& e) {
    // A closed cached connection gives -71 from source "QXConn.Conn".
    EXPECT_EQ(e.Number, -71);
    EXPECT_EQ(e.Source, "QXConn.Conn");
    EXPECT_EQ(e.Description.rfind("QXConn.Conn.GetConnection error ", 0), 0u);
  }
  // Releasing the cached connections lets the same call open again.
  state.ReleaseConnections();
  EXPECT_TRUE(service.GetConnection(c, company, other));
}

TEST_F(ConnServiceTest, OpenAndQueryFailuresNeverShowThePassword) {
  UseDsn("Secr3t");
  db.Behaviour.OpenWorks = false;
  std::shared_ptr<DbConnection> conn;
  std::string company, app;
  try {
    service.GetConnection(conn, company, app);
    FAIL() << "no error";
  } catch (const ConnError& e) {
    EXPECT_EQ(e.Number, -73);
    EXPECT_EQ(e.Source, "QXConn.InitConnectString");
    // The description starts with the provider's error number and text. The password it carried is
    // removed.
    EXPECT_EQ(e.Description.rfind("QXConn.InitConnectString error: -2147467259 cannot open", 0), 0u);
    EXPECT_NE(e.Description.find("Username: u, Password: ***, Databasetype: 2"), std::string::npos);
    EXPECT_EQ(e.Description.find("Secr3t"), std::string::npos) << e.Description;
  }
  // A failed open leaves the out parameter null.
  EXPECT_EQ(conn, nullptr);

  // The cache is cleared so the next call tries to open again instead of answering from the cache.
  state.ReleaseConnections();
  db.Behaviour.OpenWorks = true;
  db.Behaviour.QueryWorks = false;
  try {
    service.GetConnection(conn, company, app);
    FAIL() << "no error";
  } catch (const ConnError& e) {
    EXPECT_EQ(e.Number, -72);
    EXPECT_EQ(e.Source, "QXConn.TestDBConnection2");
    EXPECT_EQ(e.Description.find("Secr3t"), std::string::npos) << e.Description;
  }

  DbSettings s{"srv", "QDB", "sa", "Secr3t", kSqlServer, false, "", ""};
  db.Behaviour.OpenWorks = false;
  // With the last argument false, a failed test returns false; with it true, the same failure
  // throws -73 from QXConn.TestConnection.
  EXPECT_FALSE(service.TestConnection(s, false, false));
  try {
    service.TestConnection(s, false, true);
    FAIL() << "no error";
  } catch (const ConnError& e) {
    EXPECT_EQ(e.Number, -73);
    EXPECT_EQ(e.Source, "QXConn.TestConnection");
    EXPECT_EQ(e.Description.find("Secr3t"), std::string::npos) << e.Description;
  }
}

TEST_F(ConnServiceTest, NothingToOpenIsFalseWithoutError) {
  // SQL Server without a server name opens nothing.
  std::shared_ptr<DbConnection> conn;
  std::string company, app;
  // Opens stays 0, and GetDBSetting answers empty instead of throwing.
  EXPECT_FALSE(service.GetConnection(conn, company, app));
  EXPECT_EQ(db.Behaviour.Opens, 0);
  EXPECT_EQ(service.GetDBSetting(4), "");
}

TEST_F(ConnServiceTest, LogConnectionSharesTheMainOne) {
  UseDsn();
  std::shared_ptr<DbConnection> log, main;
  std::string company, app;
  ASSERT_TRUE(service.GetLOGConnection(log, company, app));
  ASSERT_TRUE(service.GetConnection(main, company, app));
  EXPECT_EQ(log, main);
  // Log and main share one open connection, and asking for the log again returns the same object.
  EXPECT_EQ(db.Behaviour.Opens, 1);
  std::shared_ptr<DbConnection> again;
  ASSERT_TRUE(service.GetLOGConnection(again, company, app));
  EXPECT_EQ(again, log);
}

TEST_F(ConnServiceTest, SeparateLogDatabase) {
  UseDsn();
  // CommonDB "0" with type "1" gives a separate log connection whose connect string names the Jet
  // OLE DB provider and the database file.
  Machine("Log", "CommonDB", "0");
  Machine("Log", "DatabaseType", "1");
  Machine("Log", "DBDatabase", "C:\\log.mdb");
  std::shared_ptr<DbConnection> log;
  std::string company, app;
  ASSERT_TRUE(service.GetLOGConnection(log, company, app));
  EXPECT_EQ(db.Behaviour.Strings.back(),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\log.mdb;Jet OLEDB:Database "
            "Password=;Persist Security Info=False");
  // Once the separate log connection is closed, the next log request gives -71 with the
  // GetLOGConnection prefix.
  log->Close();
  try {
    service.GetLOGConnection(log, company, app);
    FAIL() << "no error";
  } catch (const ConnError& e) {
    EXPECT_EQ(e.Number, -71);
    EXPECT_EQ(e.Description.rfind("QXConn.Conn.GetLOGConnection error ", 0), 0u);
  }
}

TEST_F(ConnServiceTest, DbSettingReadsTheFirstRow) {
  UseDsn();
  // GetDBSetting runs exactly this SQL text for id 4. Id 5 is not seeded and reads as empty, and
  // both reads share one opened connection.
  db.Behaviour.Rows["SELECT * FROM GlobalList_T Where ListID=4"] = "1.2.752.1";
  EXPECT_EQ(service.GetDBSetting(4), "1.2.752.1");
  EXPECT_EQ(service.GetDBSetting(5), "");
  EXPECT_EQ(db.Behaviour.Opens, 1);
}

}  // namespace
}  // namespace qx::conn
