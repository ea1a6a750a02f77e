/*
 * Exercises the connection helpers through their text results: password scrambling and its
 * inverse, connect strings for each database type, which settings open a connection,
 * leading-integer parsing and trimming, splitting an application name at a backslash, and error
 * texts that hide the password. Sql builds the SQL Server settings that the connect-string and
 * error-text tests share. Most tests run a table of cases in a loop and tag each failure with the
 * case's name or input.
 */
#include <gtest/gtest.h>

#include "conn/app_name.h"
#include "conn/db_settings.h"
#include "conn/error_texts.h"
#include "conn/scramble.h"

namespace qx::conn {
namespace {

TEST(Scramble, KnownTextAndPrintableResult) {
  // First key characters 'g' (103) and 'q' (113): 'A'+72 = 137 -> 46 '.', 'b'+82 = 180 -> 89 'Y'.
  EXPECT_EQ(ScramblePassword("Ab"), ".Y");
  EXPECT_EQ(UnscramblePassword(".Y"), "Ab");
  EXPECT_EQ(ScramblePassword(""), "");
  // A 40-character run of each printable code reaches many key positions, and every scrambled byte
  // must still fall in 32..122.
  for (int c = 32; c <= 122; ++c) {
    std::string s = ScramblePassword(std::string(40, static_cast<char>(c)));
    for (char out : s) {
      EXPECT_GE(static_cast<unsigned char>(out), 32);
      EXPECT_LE(static_cast<unsigned char>(out), 122);
    }
  }
}

TEST(Scramble, EveryCodeRoundTripsAtEveryKeyPosition) {
  // A prefix of k printable characters puts the key at position k for the code under test.
  for (int k = 0; k <= 34; ++k) {
    // All 256 byte values are tried, including control codes and codes above 122. The trailing "z"
    // shows the key picks up correctly after the code under test.
    for (int c = 0; c < 256; ++c) {
      std::string text = std::string(static_cast<std::size_t>(k), 'a') + static_cast<char>(c) + "z";
      EXPECT_EQ(UnscramblePassword(ScramblePassword(text)), text) << "code " << c << " at " << k;
    }
  }
}

TEST(Scramble, ControlCharactersAndTheirStoredForm) {
  // Tab and line feed are stored as 3 and 4 and do not advance the key.
  EXPECT_EQ(ScramblePassword("\t\nA"), std::string("\x03\x04.", 3));
  EXPECT_EQ(UnscramblePassword(std::string("\x03\x04.", 3)), "\t\nA");
  // Codes 8 through 13 are stored six lower, as 2 through 7. For example, tab 9 becomes 3 and line
  // feed 10 becomes 4, which matches the case above.
  for (int c = 8; c <= 13; ++c) {
    EXPECT_EQ(ScramblePassword(std::string(1, static_cast<char>(c))), std::string(1, static_cast<char>(c - 6)));
  }
  // Characters above 122 stay as they are.
  EXPECT_EQ(ScramblePassword("\xe5{"), "\xe5{");
}

// Type keeps its default, which the open-failure text later shows as "Databasetype: 0".
DbSettings Sql(const std::string& user, const std::string& password) {
  DbSettings s;
  s.Server = "srv\\inst";
  s.Database = "QDB";
  s.User = user;
  s.Password = password;
  return s;
}

// Each database type and provider choice is checked against its whole connect string, so part
// order and quoting count.
TEST(ConnectString, EveryTypeExactly) {
  DbSettings native = Sql("sa", "pw");
  native.NativeClient = true;
  DbSettings nativeFailover = native;
  nativeFailover.FailoverPartner = "mirror";
  // A user of one space counts as no user here, so the native string uses integrated security and
  // leaves out User ID and Password. An empty user with SQLOLEDB still keeps both parts empty.
  DbSettings nativeIntegrated = Sql(" ", "");
  nativeIntegrated.NativeClient = true;
  DbSettings jet;
  jet.Type = kJet;
  jet.Database = "C:\\data\\q.mdb";
  jet.Password = "jp";
  DbSettings dsn;
  dsn.Type = kOdbcDsn;
  dsn.OdbcName = "QxDsn";
  dsn.User = "u";
  dsn.Password = "p";
  DbSettings fileDsn = dsn;
  fileDsn.Type = kOdbcFileDsn;
  DbSettings unknown;
  // Type 7 matches no known type and must produce an empty string.
  unknown.Type = 7;

  struct Case {
    const char* name;
    DbSettings settings;
    bool allowNative;
    std::string expected;
  } cases[] = {
      {"sqloledb login", Sql("sa", "pw"), true,
       "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=pw;Initial "
       "Catalog='QDB';Data Source='srv\\inst'"},
      {"sqloledb integrated keeps empty parts", Sql("", ""), true,
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;User "
       "ID=;Password=;Initial Catalog='QDB';Data Source='srv\\inst'"},
      {"native login", native, true,
       "Provider=SQLNCLI;User ID=sa;Password=pw;Persist Security Info=False;Initial "
       "Catalog='QDB';Data Source='srv\\inst'"},
      {"native not allowed", native, false,
       "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=pw;Initial "
       "Catalog='QDB';Data Source='srv\\inst'"},
      {"native failover", nativeFailover, true,
       "Provider=SQLNCLI;Failover Partner=mirror;User ID=sa;Password=pw;Persist Security "
       "Info=False;Initial Catalog='QDB';Data Source='srv\\inst'"},
      {"native integrated", nativeIntegrated, true,
       "Provider=SQLNCLI;Integrated Security=SSPI;Persist Security Info=False;Initial "
       "Catalog='QDB';Data Source='srv\\inst'"},
      {"jet", jet, true,
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\data\\q.mdb;Jet OLEDB:Database "
       "Password=jp;Persist Security Info=False"},
      {"dsn", dsn, true, "DSN=QxDsn;User ID=u;Password=p"},
      {"file dsn", fileDsn, true, "filedsn=QxDsn;User ID=u;Password=p"},
      {"unknown type", unknown, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildConnectString(c.settings, c.allowNative), c.expected) << c.name;
}

// An empty user still opens against a named server, while a blank server does not. Types 1 to 3
// open even with the default, empty server. Type 4 does not open.
TEST(ConnectString, WhatOpens) {
  EXPECT_TRUE(OpensConnection(Sql("", "")));
  DbSettings noServer = Sql("sa", "");
  noServer.Server = "  ";
  EXPECT_FALSE(OpensConnection(noServer));
  DbSettings s;
  for (std::int16_t type : {1, 2, 3}) {
    s.Type = type;
    EXPECT_TRUE(OpensConnection(s)) << type;
  }
  s.Type = 4;
  EXPECT_FALSE(OpensConnection(s));
}

// Leading blanks and a sign are accepted and trailing text is ignored. Empty or non-numeric text
// gives 0, and so does 99999, which is beyond the int16 range and is not clamped.
TEST(Numbers, LeadingIntegerOfText) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"2", 2}, {" 3", 3}, {"12abc", 12}, {"-1", -1}, {"", 0}, {"x", 0}, {"99999", 0}, {"+4", 4}};
  for (const auto& c : cases) EXPECT_EQ(ToInt16(c.text), c.value) << c.text;
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
}

// Only the part between the first and second backslash becomes SecondPart. Surrounding blanks are
// trimmed from the application part.
TEST(AppNameSplit, SecondPartAfterBackslash) {
  const struct {
    const char* in;
    const char* app;
    const char* second;
  } cases[] = {
      {" Quendrix 3 ", "Quendrix 3", ""},
      {"Quendrix 3\\Archive", "Quendrix 3", "Archive"},
      {"Quendrix 3\\Archive\\x", "Quendrix 3", "Archive"},
      {"\\Archive", "", "Archive"},
      {"Quendrix 3\\", "Quendrix 3", ""},
  };
  for (const auto& c : cases) {
    AppName n = SplitAppName(c.in);
    EXPECT_EQ(n.Application, c.app) << c.in;
    EXPECT_EQ(n.SecondPart, c.second) << c.in;
  }
}

// The password is replaced by *** both in the driver's failure text and in the settings summary.
// The description keeps the failure's own number ahead of its message.
TEST(ErrorTexts, OpenFailureShowsSettingsButNeverThePassword) {
  DbSettings s = Sql("admin", "Secr3t!");
  DbFailure f{-2147467259,
              "Login failed; connection Provider=X;Password=Secr3t!;User ID=admin "
              "(pwd=Secr3t!) Secr3t!"};
  ConnError e = OpenFailedError("QXConn.TestConnection", f, s);
  EXPECT_EQ(e.Number, -73);
  EXPECT_EQ(e.Source, "QXConn.TestConnection");
  EXPECT_EQ(e.Description,
            "QXConn.TestConnection error: -2147467259 Login failed; connection "
            "Provider=X;Password=***;User ID=admin (pwd=***\r\n"
            "Tried to connect with Server: srv\\inst\r\nDatabase: QDB\r\nUsername: admin, "
            "Password: ***, Databasetype: 0\r\nVerify that the info above is valid for a "
            "database connection, and that the database is available.");
  // No trace of the password may survive anywhere in the description.
  EXPECT_EQ(e.Description.find("Secr3t"), std::string::npos);
}

TEST(ErrorTexts, QueryAndNotOpenErrors) {
  DbFailure f{-2147217865, "no such table: Patient_T (password hunter2)"};
  // The password is masked by its value, wherever it appears in the failure text.
  ConnError q = TestQueryError(f, "hunter2");
  EXPECT_EQ(q.Number, -72);
  EXPECT_EQ(q.Source, "QXConn.TestDBConnection2");
  EXPECT_EQ(q.Description, "QXConn.TestDBConnection2 error: -2147217865\r\nno such table: Patient_T (password ***)");
  // NotOpenError uses the fixed source QXConn.Conn and puts the given method name into the
  // description.
  ConnError n = NotOpenError("GetLOGConnection", {3704, "closed, PWD=hunter2"}, "hunter2");
  EXPECT_EQ(n.Number, -71);
  EXPECT_EQ(n.Source, "QXConn.Conn");
  EXPECT_EQ(n.Description, "QXConn.Conn.GetLOGConnection error 3704 closed, PWD=***");
}

TEST(ConnErrors, HaveNames) {
  const struct {
    std::int32_t number;
    const char* name;
  } cases[] = {{kConnectionNotOpen, "ConnectionNotOpen"},
               {kTestQueryFailed, "TestQueryFailed"},
               {kOpenFailed, "OpenFailed"},
               {-2147467259, "Unknown"}};
  // Any number other than the named constants gives "Unknown", including a driver error code.
  for (const auto& c : cases) EXPECT_STREQ(ErrorNumberName(c.number), c.name) << c.number;
}

}  // namespace
}  // namespace qx::conn
