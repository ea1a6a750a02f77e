#pragma once
// One set of database connection settings (the main database or the log database) and the
// connection string built from it.
#include <cstdint>
#include <string>

namespace qx::conn {

enum DatabaseType : std::int16_t {
  kSqlServer = 0,
  kJet = 1,
  kOdbcDsn = 2,
  kOdbcFileDsn = 3,
};

// ADO cursor locations.
enum CursorLocation : std::int16_t { kServerCursor = 2, kClientCursor = 3 };

struct DbSettings {
  std::string Server;
  std::string Database;  // for Jet, the database file
  std::string User;
  std::string Password;  // plain text, in memory only
  std::int16_t Type = kSqlServer;
  bool NativeClient = false;
  std::string FailoverPartner;
  std::string OdbcName;
};

// The connection string for the settings; empty for an unknown type. The SQL Server native
// client form is used only when `allowNativeClient` and the settings ask for it.
std::string BuildConnectString(const DbSettings& s, bool allowNativeClient = true);

// Whether InitConnectString opens anything for these settings: SQL Server needs a server and a
// database, Jet and ODBC always open, other types never.
bool OpensConnection(const DbSettings& s);

// Trimmed of blanks (spaces only, as the stored values are padded with single blanks).
std::string Trim(const std::string& text);

// The integer at the start of a text, as the settings store numbers: leading blanks skipped,
// an optional sign, digits; anything else reads as 0. Out-of-range values read as 0.
std::int16_t ToInt16(const std::string& text);

}  // namespace qx::conn
