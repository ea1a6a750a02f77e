/*
 * Implements the database interface over ODBC with wide-character calls. A connection owns an
 * environment handle and a connection handle that Open allocates and Close releases. Query
 * allocates a statement for each call, runs it forward-only and read-only, finds the wanted column
 * by name and reads that column from the first row in pieces. Every failure goes through Fail,
 * which keeps it for LastFailure and returns false.
 */
#include "conn/odbc_database.h"

#include <windows.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <utility>
#include <vector>

#include "common/com/bstr_text.h"
#include "common/win/odbc_handles.h"

namespace qx::conn {

namespace {

using com::AnsiToWide;
using com::WideToAnsi;
using win::AllocateOdbc;
using win::OdbcStatement;

// The first diagnostic record of a handle: its native error and "[state] message".
DbFailure Diagnostics(SQLSMALLINT type, SQLHANDLE h, const char* fallback) {
  DbFailure f;
  // -1 stands for a failure without a native error number, including when no diagnostic record can
  // be read.
  f.Number = -1;
  if (!h) {
    f.Description = fallback;
    return f;
  }
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLWCHAR message[1024] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRecW(type, h, 1, state, &native, message,
                                static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]), &length);
  if (!SQL_SUCCEEDED(rc)) {
    f.Description = fallback;
    return f;
  }
  if (length < 0) length = 0;
  const SQLSMALLINT capacity = static_cast<SQLSMALLINT>(sizeof message / sizeof message[0] - 1);
  // The returned length is the full message length, which can exceed the buffer when the message
  // was cut.
  if (length > capacity) length = capacity;
  f.Number = native != 0 ? native : -1;
  f.Description =
      "[" + WideToAnsi(std::wstring(state, state + 5)) + "] " + WideToAnsi(std::wstring(message, message + length));
  return f;
}

bool SameNameNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

class OdbcConnection : public DbConnection {
 public:
  void SetCursorLocation(std::int16_t location) override { cursor_ = location; }

  bool Open(const std::string& connectString) override {
    // Opening again first releases any earlier connection; the connection text is kept even when
    // the open then fails.
    Close();
    text_ = connectString;
    env_ = AllocateOdbc<SQL_HANDLE_ENV>(SQL_NULL_HANDLE);
    if (!env_) return Fail({-1, "The ODBC environment cannot be created."});
    // ODBC needs the version attribute on the environment before a connection handle is allocated
    // from it.
    SQLSetEnvAttr(env_.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    dbc_ = AllocateOdbc<SQL_HANDLE_DBC>(env_.Get());
    if (!dbc_) return Fail(Diagnostics(SQL_HANDLE_ENV, env_.Get(), "The ODBC connection cannot be created."));
    std::wstring wide = AnsiToWide(connectString);
    std::vector<SQLWCHAR> in(wide.begin(), wide.end());
    in.push_back(0);
    SQLWCHAR out[1024] = {};
    SQLSMALLINT outLength = 0;
    // SQL_DRIVER_NOPROMPT makes an incomplete connection string fail the open instead of showing a
    // dialog.
    SQLRETURN rc =
        SQLDriverConnectW(dbc_.Get(), nullptr, in.data(), SQL_NTS, out,
                          static_cast<SQLSMALLINT>(sizeof out / sizeof out[0]), &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      DbFailure f = Diagnostics(SQL_HANDLE_DBC, dbc_.Get(), "The ODBC data source cannot be opened.");
      // The diagnostics are read before the handles are released. Releasing them keeps Close from
      // disconnecting a connection that never opened.
      dbc_.Reset();
      env_.Reset();
      return Fail(f);
    }
    open_ = true;
    return true;
  }

  bool IsOpen() override { return open_; }
  std::string ConnectString() const override { return text_; }

  bool Query(const std::string& sql, const std::string& field, std::optional<std::string>& value) override {
    // Cleared first, so every failure and every empty result leave no value.
    value.reset();
    if (!open_) return Fail({-1, "The connection is not open."});
    OdbcStatement stmt = AllocateOdbc<SQL_HANDLE_STMT>(dbc_.Get());
    if (!stmt) return Fail(Diagnostics(SQL_HANDLE_DBC, dbc_.Get(), "The statement cannot be created."));
    SQLSetStmtAttr(stmt.Get(), SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(stmt.Get(), SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    std::wstring wide = AnsiToWide(sql);
    std::vector<SQLWCHAR> text(wide.begin(), wide.end());
    text.push_back(0);
    SQLRETURN rc = SQLExecDirectW(stmt.Get(), text.data(), SQL_NTS);
    // SQL_NO_DATA from the execution, as for a statement without result rows, still counts as
    // success.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
      return Fail(Diagnostics(SQL_HANDLE_STMT, stmt.Get(), "The query failed."));
    if (field.empty()) return true;

    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.Get(), &columns))) {
      return Fail(Diagnostics(SQL_HANDLE_STMT, stmt.Get(), "The query has no columns."));
    }
    const std::wstring wanted = AnsiToWide(field);
    SQLUSMALLINT column = 0;
    // The first column whose name matches, ignoring case, is used; columns that cannot be
    // described are skipped.
    for (SQLSMALLINT c = 1; c <= columns && column == 0; ++c) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!SQL_SUCCEEDED(SQLDescribeColW(stmt.Get(), static_cast<SQLUSMALLINT>(c), name,
                                         static_cast<SQLSMALLINT>(sizeof name / sizeof name[0]), &nameLength, &type,
                                         &size, &digits, &nullable))) {
        continue;
      }
      if (nameLength < 0) nameLength = 0;
      if (nameLength > 255) nameLength = 255;
      if (SameNameNoCase(std::wstring(name, name + nameLength), wanted)) {
        column = static_cast<SQLUSMALLINT>(c);
      }
    }
    if (column == 0) return Fail({-1, "Item cannot be found: " + field});

    rc = SQLFetch(stmt.Get());
    // No row counts as success with no value.
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) return Fail(Diagnostics(SQL_HANDLE_STMT, stmt.Get(), "The row cannot be read."));
    return ReadText(stmt, column, value);
  }

  void Close() override {
    // Only an open connection is disconnected. The connection handle is released before the
    // environment it was allocated from.
    if (open_) SQLDisconnect(dbc_.Get());
    open_ = false;
    dbc_.Reset();
    env_.Reset();
  }

  DbFailure LastFailure() const override { return failure_; }

  ~OdbcConnection() override { Close(); }

 private:
  // Returning false lets callers record the failure and stop in one statement.
  bool Fail(DbFailure f) {
    failure_ = std::move(f);
    return false;
  }

  // The whole text of a column, in pieces when it is long; NULL reads as empty.
  bool ReadText(const OdbcStatement& stmt, SQLUSMALLINT column, std::optional<std::string>& value) {
    std::wstring text;
    SQLWCHAR piece[256];
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN rc = SQLGetData(stmt.Get(), column, SQL_C_WCHAR, piece, sizeof piece, &indicator);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) return Fail(Diagnostics(SQL_HANDLE_STMT, stmt.Get(), "The field cannot be read."));
      // NULL stops the loop with empty text, so the value becomes an empty string rather than
      // nothing.
      if (indicator == SQL_NULL_DATA) break;
      const std::size_t room = sizeof piece / sizeof piece[0] - 1;
      std::size_t chars = room;
      // The indicator gives the bytes still left. When they fit, only those are taken; otherwise a
      // full piece minus its terminator is taken. For example, 600 characters are read as 255, 255
      // and 90.
      if (indicator != SQL_NO_TOTAL && indicator >= 0 &&
          static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) < room) {
        chars = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
      }
      text.append(piece, piece + chars);
      // SQL_SUCCESS_WITH_INFO marks a piece that was cut short, so the loop keeps reading.
      if (rc == SQL_SUCCESS) break;
    }
    value = WideToAnsi(text);
    return true;
  }

  win::OdbcEnvironment env_;
  win::OdbcConnection dbc_;
  bool open_ = false;
  std::int16_t cursor_ = kClientCursor;
  std::string text_;
  DbFailure failure_;
};

}  // namespace

std::shared_ptr<DbConnection> OdbcProvider::NewConnection() { return std::make_shared<OdbcConnection>(); }

}  // namespace qx::conn
