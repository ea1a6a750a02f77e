// The current patient's image folder: the root folder and the patient's database number read
// from an SQLite database reached as an ODBC data source, the current patient from qxhost.
#include <windows.h>

#include <gtest/gtest.h>

#include "conn/odbc_database.h"
#include "link/appl.h"
#include "link/odbc_patient_database.h"
#include "link/win32_services.h"
#include "tests/link/link_test_support.h"

using namespace qx::link;
using namespace qx::link::test;

namespace {

// Every test here opens this ODBC data source, so it must exist on the machine that runs them.
const char kDsn[] = "DSN=QxLinkTest";

class PatientFolder : public ::testing::Test {
 protected:
  // Runs once for the suite and rebuilds both tables, so each run starts from the same rows; of
  // the two roots, only the Status 1 row is expected back as the root folder.
  static void SetUpTestSuite() {
    qx::conn::OdbcProvider odbc;
    auto db = odbc.NewConnection();
    ASSERT_TRUE(db->Open(kDsn)) << db->LastFailure().Description;
    for (const char* sql :
         {"DROP TABLE IF EXISTS Root_T", "DROP TABLE IF EXISTS Patient_T",
          "CREATE TABLE Root_T (RootID INTEGER, RootDirectory TEXT, Status INTEGER)",
          "CREATE TABLE Patient_T (PatientID INTEGER, PersonNr_CH TEXT)", "INSERT INTO Root_T VALUES (1, 'D:\\Old', 0)",
          "INSERT INTO Root_T VALUES (2, 'D:\\Images', 1)", "INSERT INTO Patient_T VALUES (1234, 'P1234')",
          "INSERT INTO Patient_T VALUES (499, 'P499')", "INSERT INTO Patient_T VALUES (500, 'P500')",
          "INSERT INTO Patient_T VALUES (77, 'O''Hara')"}) {
      std::optional<std::string> unused;
      // The result is ignored; any failure stops the setup and shows the statement with the
      // driver's description.
      ASSERT_TRUE(db->Query(sql, "", unused)) << sql << ": " << db->LastFailure().Description;
    }
    db->Close();
  }
};

}  // namespace

TEST_F(PatientFolder, RootAndPatientNumbersFromTheDatabase) {
  OdbcPatientDatabase db(kDsn);
  EXPECT_EQ(db.RootFolder("", "").value_or("?"), "D:\\Images");
  struct Case {
    const char* id;
    std::optional<std::int64_t> number;
  };
  for (const Case& c :
       {Case{"P1234", 1234}, Case{"P499", 499}, Case{"P500", 500}, Case{"O'Hara", 77}, Case{"nobody", std::nullopt},
        Case{"x' OR '1'='1", std::nullopt}, Case{"'; DROP TABLE Patient_T; --", std::nullopt}}) {
    EXPECT_EQ(db.PatientNumber("", "", c.id), c.number) << c.id;
  }
  // The table survived every id above.
  EXPECT_EQ(db.PatientNumber("", "", "P500"), std::optional<std::int64_t>(500));
  // An unknown data source gives no root folder instead of failing.
  EXPECT_FALSE(OdbcPatientDatabase("DSN=NoSuchSource").RootFolder("", "").has_value());
}

TEST_F(PatientFolder, CurrentPatientsFolderByBucket) {
  OdbcPatientDatabase db(kDsn);
  struct Case {
    const char* current;
    const char* folder;
  };
  for (const Case& c :
       {Case{"P1234", "D:\\Images\\_1000\\1234"}, Case{"P499", "D:\\Images\\_0\\499"},
        Case{"P500", "D:\\Images\\_500\\500"}, Case{"O'Hara", "D:\\Images\\_0\\77"}, Case{"unknown", ""}}) {
    // Each case starts a reference host whose model names c.current as the current patient.
    ReferenceHost host(
        {std::string("patient ") + c.current + "|A|B", std::string("current ") + c.current, "version 3.1.1198"});
    Fakes fakes;
    SystemClock clock;
    ApplServices services = fakes.Services(&db);
    // A system clock replaces the manual clock from Fakes, since the reference host is a real
    // process that answers in real time.
    services.Time = &clock;
    Appl appl(services);
    std::string name, version;
    ASSERT_EQ(appl.InitApplication(name, version), kInitConnected);
    // The folder joins the Status 1 root, the 500-bucket of the patient number and the number
    // itself; an id missing from Patient_T gives "".
    EXPECT_EQ(appl.GetCurrentPatientFolder(), c.folder) << c.current;
  }
}
