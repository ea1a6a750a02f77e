// The connection rules against a real database: an SQLite file reached as an ODBC data source
// through the ODBC database layer (Wine's odbc32 and unixODBC). The data sources are defined
// in the odbc.ini that ODBCINI names; the fixture creates the host tables.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/registry/win32_registry.h"
#include "common/win/handles.h"
#include "conn/conn_service.h"
#include "conn/odbc_database.h"
#include "conn/scramble.h"

namespace qx::conn {
namespace {

const char kCompany[] = "QxOdbcTest AB";
const char kHostKey[] = "SOFTWARE\\QxOdbcTest AB\\Quendrix 3";
const char kPassword[] = "Secr3tPw";

// Host detection with no INI files and no installed host.
class NoHostFiles : public HostEnvironment {
 public:
  // Every INI read returns empty and the module folder holds no host files, so no host names are
  // found on disk; the tests pass the company and application in themselves.
  std::string ReadIni(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string ModuleFolder() override { return "C:\\nowhere\\bin"; }
  std::string FileVersion(const std::string&) override { return {}; }
};

// Removes the test company's tree under SOFTWARE from both the current-user and the machine hive,
// in the 32-bit registry view. An open that fails is ignored, so this also works when the keys are
// already gone. Running it in both SetUp and TearDown keeps each test from seeing settings another
// test wrote.
void DeleteCompanyKeys() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    win::UniqueKey software;
    if (RegOpenKeyExA(root, "SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, software.Put()) == ERROR_SUCCESS) {
      RegDeleteTreeA(software.Get(), kCompany);
    }
  }
}

// Runs a statement through Query with an empty field name and throws the value away. A failing
// ASSERT_TRUE here returns only from Exec, so the caller keeps running after a failed statement.
void Exec(DbConnection& c, const std::string& sql) {
  std::optional<std::string> unused;
  ASSERT_TRUE(c.Query(sql, "", unused)) << sql << ": " << c.LastFailure().Description;
}

class OdbcConn : public ::testing::Test {
 protected:
  // Runs once before all the tests. It rebuilds the four tables in QxConnTest from scratch and
  // seeds the Version row and GlobalList_T rows 4 and 5, which DbSettingReadsGlobalList reads
  // back.
  static void SetUpTestSuite() {
    OdbcProvider odbc;
    auto db = odbc.NewConnection();
    ASSERT_TRUE(db->Open("DSN=QxConnTest")) << db->LastFailure().Description;
    // Dropping the tables first lets the suite run again over a database left behind by an earlier
    // run.
    for (const char* table : {"Patient_T", "Version", "GlobalList_T", "Root_T"}) {
      Exec(*db, std::string("DROP TABLE IF EXISTS ") + table);
    }
    Exec(*db, "CREATE TABLE Patient_T (PatientID INTEGER, FirstName TEXT, LastName TEXT)");
    Exec(*db, "CREATE TABLE Version (VersionNo TEXT)");
    Exec(*db, "CREATE TABLE GlobalList_T (ListID INTEGER, ListText TEXT)");
    Exec(*db, "CREATE TABLE Root_T (RootID INTEGER, RootPath TEXT)");
    Exec(*db, "INSERT INTO Version VALUES ('3.1')");
    Exec(*db, "INSERT INTO GlobalList_T VALUES (4, '1.2.752.24.9')");
    Exec(*db, "INSERT INTO GlobalList_T VALUES (5, 'Windows')");
    db->Close();
    auto empty = odbc.NewConnection();
    ASSERT_TRUE(empty->Open("DSN=QxConnEmpty")) << empty->LastFailure().Description;
    // The empty data source must lack Patient_T, so the test query that GetConnection runs fails
    // there. TestQueryFailureIsMinus72WithoutThePassword relies on this and expects the table name
    // in the error.
    Exec(*empty, "DROP TABLE IF EXISTS Patient_T");
  }

  void SetUp() override {
    DeleteCompanyKeys();
    // Every test starts with machine settings in section DB that point at the working data source.
    Settings("DB", "2", "QxConnTest");
  }
  void TearDown() override { DeleteCompanyKeys(); }

  void Machine(const std::string& section, const char* name, const std::string& value) {
    // Writes one machine value through the settings registry for the conn reader under kHostKey.
    // Asserting kWritten stops the test at a failed write instead of letting it run on missing
    // settings.
    registry::SettingsRegistry reg(registry::SystemRegistry(), registry::kConnReader, kHostKey);
    ASSERT_EQ(reg.WriteRegistrySetting(section, name, value, false), registry::kWritten);
  }
  void Settings(const std::string& section, const std::string& type, const std::string& odbcName) {
    Machine(section, "DatabaseType", type);
    Machine(section, "ODBCName", odbcName);
    Machine(section, "DBUserName", "qx");
    // The password is stored scrambled. The first test shows the connect string carrying it
    // unscrambled again.
    Machine(section, "DBPassword", ScramblePassword(kPassword));
  }

  bool Get(std::shared_ptr<DbConnection>& out, const std::string& app = "Quendrix 3") {
    // GetConnection takes the names by non-const reference and may rewrite them, so copies are
    // passed.
    std::string company = kCompany, application = app;
    return service.GetConnection(out, company, application);
  }

  NoHostFiles env;
  OdbcProvider odbc;
  ConnThreadState state;
  // Members are built in declaration order, so env, odbc and state exist before service is given
  // them.
  ConnService service{state, env, registry::SystemRegistry(), odbc};
};

TEST_F(OdbcConn, MainConnectionIsCachedByCompanyApplicationAndSuffix) {
  std::shared_ptr<DbConnection> first, second, archive, back;
  ASSERT_TRUE(Get(first));
  EXPECT_TRUE(first->IsOpen());
  // The connect string is made from the DSN, the user and the unscrambled password.
  EXPECT_EQ(state.LastConnectString, std::string("DSN=QxConnTest;User ID=qx;Password=") + kPassword);
  ASSERT_TRUE(Get(second));
  EXPECT_EQ(first, second);

  Settings("DBArchive_", "2", "QxConnTest");
  // The "\Archive" suffix makes the service read section "DBArchive_", and the cache key text
  // becomes company|application|suffix.
  ASSERT_TRUE(Get(archive, "Quendrix 3\\Archive"));
  EXPECT_NE(archive, first);
  EXPECT_EQ(state.MainCacheText, std::string(kCompany) + "|Quendrix 3|Archive_");
  // Only one main connection is cached: going back opens a new one.
  ASSERT_TRUE(Get(back));
  EXPECT_NE(back, archive);
  EXPECT_NE(back, first);
}

TEST_F(OdbcConn, DbSettingReadsGlobalList) {
  // With no connection cached, GetDBSetting opens one for the current host.
  HostInfo info;
  // Makes this company and application the current host, so GetDBSetting knows which settings to
  // open. Row 6 is never inserted, so it reads as empty.
  service.GetHostInfoEx(kCompany, "Quendrix 3", info);
  EXPECT_EQ(service.GetDBSetting(4), "1.2.752.24.9");
  EXPECT_EQ(service.GetDBSetting(5), "Windows");
  EXPECT_EQ(service.GetDBSetting(6), "");
}

TEST_F(OdbcConn, LogConnectionSharesTheMainOne) {
  std::shared_ptr<DbConnection> log, main;
  std::string company = kCompany, app = "Quendrix 3";
  // No Log section exists, so the log connection is the cached main one, and the later Get returns
  // the same object.
  ASSERT_TRUE(service.GetLOGConnection(log, company, app));
  ASSERT_TRUE(Get(main));
  EXPECT_EQ(log, main);
}

TEST_F(OdbcConn, TestQueryFailureIsMinus72WithoutThePassword) {
  Settings("DB", "2", "QxConnEmpty");
  std::shared_ptr<DbConnection> conn;
  try {
    Get(conn);
    FAIL() << "no error";
  } catch (const ConnError& e) {
    EXPECT_EQ(e.Number, -72);
    EXPECT_EQ(e.Source, "QXConn.TestDBConnection2");
    // rfind with position 0 checks that Description starts with the prefix.
    EXPECT_EQ(e.Description.rfind("QXConn.TestDBConnection2 error: ", 0), 0u);
    EXPECT_NE(e.Description.find("Patient_T"), std::string::npos) << e.Description;
    EXPECT_EQ(e.Description.find(kPassword), std::string::npos) << e.Description;
  }
}

TEST_F(OdbcConn, OpenFailureIsMinus73ThenTheCachedConnectionIsMinus71) {
  Settings("DB", "2", "QxNoSuchDsn");
  std::shared_ptr<DbConnection> conn;
  try {
    Get(conn);
    FAIL() << "no error";
  } catch (const ConnError& e) {
    // An unknown DSN fails to open and gives -73. The user and database type are shown, and the
    // password is masked as ***.
    EXPECT_EQ(e.Number, -73);
    EXPECT_EQ(e.Source, "QXConn.InitConnectString");
    EXPECT_NE(e.Description.find("Username: qx, Password: ***, Databasetype: 2"), std::string::npos);
    EXPECT_EQ(e.Description.find(kPassword), std::string::npos) << e.Description;
  }
  // No ReleaseConnections runs in between, so the second call answers -71 from the cache instead
  // of trying to open again.
  try {
    Get(conn);
    FAIL() << "no error";
  } catch (const ConnError& e) {
    EXPECT_EQ(e.Number, -71);
    EXPECT_EQ(e.Description.rfind("QXConn.Conn.GetConnection error ", 0), 0u) << e.Description;
    EXPECT_EQ(e.Description.find(kPassword), std::string::npos) << e.Description;
  }
}

TEST_F(OdbcConn, ClosedCachedConnectionIsReportedNotReopened) {
  std::shared_ptr<DbConnection> conn;
  ASSERT_TRUE(Get(conn));
  conn->Close();
  EXPECT_THROW(Get(conn), ConnError);
  // With the cached connection closed, GetDBSetting yields an empty string instead of throwing.
  EXPECT_EQ(service.GetDBSetting(4), "");
  // Clearing the cache lets the next Get open a fresh connection.
  state.ReleaseConnections();
  EXPECT_TRUE(Get(conn));
}

TEST_F(OdbcConn, LongFieldIsReadWhole) {
  OdbcProvider provider;
  auto db = provider.NewConnection();
  ASSERT_TRUE(db->Open("DSN=QxConnTest"));
  const std::string longText(3000, 'x');
  // Deletes any row 7 left by an aborted run first, so the query sees exactly one row.
  Exec(*db, "DELETE FROM GlobalList_T WHERE ListID=7");
  Exec(*db, "INSERT INTO GlobalList_T VALUES (7, '" + longText + "')");
  std::optional<std::string> value;
  // The field is asked for as "listtext" and still found, so the field lookup ignores letter case.
  // A 3000-character value checks that the text comes back whole.
  ASSERT_TRUE(db->Query("SELECT * FROM GlobalList_T Where ListID=7", "listtext", value));
  EXPECT_EQ(value, longText);
  // Asking for a field the result lacks makes Query return false.
  EXPECT_FALSE(db->Query("SELECT * FROM GlobalList_T", "NoSuchField", value));
  Exec(*db, "DELETE FROM GlobalList_T WHERE ListID=7");
}

}  // namespace
}  // namespace qx::conn
