/*
 * Reads one text field from the first row of a query over ODBC and turns it into the host's root
 * folder or a patient number. FirstRowField does the whole round on each call. It sets up a new
 * environment, connection and statement, prepares the SQL and binds the one optional parameter as
 * wide text. It then executes, finds the wanted column by name regardless of case, fetches the
 * first row and converts the column's text to ANSI. Any failing step, a missing column or an empty
 * result gives nothing rather than an error.
 */
#include "link/odbc_patient_database.h"

#include <windows.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdlib>
#include <cwctype>
#include <utility>
#include <vector>

#include "common/com/bstr_text.h"
#include "common/win/odbc_handles.h"

namespace qx::link {

namespace {

// Compares character by character after towlower, so "PatientID" matches "patientid"; names of
// different length never match.
bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// The whole text of a column of the current row; nothing for NULL or a failure.
std::optional<std::wstring> ColumnText(SQLHSTMT stmt, SQLUSMALLINT column) {
  std::wstring text;
  // A value longer than the buffer arrives in pieces: SQLGetData answers SQL_SUCCESS_WITH_INFO
  // while more remains, and each piece is appended until SQL_SUCCESS or SQL_NO_DATA.
  std::vector<SQLWCHAR> buffer(256);
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer.data(),
                              static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
    // SQL_NO_DATA after earlier pieces means everything was read; the text gathered so far,
    // possibly empty, is returned.
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) return std::nullopt;
    // The driver fills the buffer up to its terminator; take what it holds.
    std::size_t chars = 0;
    while (chars + 1 < buffer.size() && buffer[chars] != 0) ++chars;
    // The count stops one slot short of the end, which holds the terminator, so a 300-character
    // value arrives as 255 characters and then 45.
    text.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(chars));
    if (rc == SQL_SUCCESS) break;
  }
  return text;
}

}  // namespace

std::optional<std::string> OdbcPatientDatabase::FirstRowField(const std::wstring& sql, const std::wstring& field,
                                                              const std::string* parameter) {
  win::OdbcEnvironment env = win::AllocateOdbc<SQL_HANDLE_ENV>(SQL_NULL_HANDLE);
  if (!env) return std::nullopt;
  // ODBC requires the version to be set on the environment before a connection handle can be
  // allocated from it.
  SQLSetEnvAttr(env.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  win::OdbcConnection dbc = win::AllocateOdbc<SQL_HANDLE_DBC>(env.Get());
  if (!dbc) return std::nullopt;
  // The ANSI connect string is widened into a modifiable copy, because the wide call takes a
  // non-const pointer; the same holds for the SQL text below.
  std::wstring connect = com::AnsiToWide(connectString_);
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  // With no window and SQL_DRIVER_NOPROMPT no dialog appears; an incomplete connect string simply
  // fails.
  if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc.Get(), nullptr, reinterpret_cast<SQLWCHAR*>(&connect[0]),
                                       static_cast<SQLSMALLINT>(connect.size()), out, 1024, &outLength,
                                       SQL_DRIVER_NOPROMPT))) {
    return std::nullopt;
  }
  win::OdbcConnected connected(dbc.Get());
  win::OdbcStatement stmt = win::AllocateOdbc<SQL_HANDLE_STMT>(dbc.Get());
  if (!stmt) return std::nullopt;
  std::wstring text = sql;
  if (!SQL_SUCCEEDED(SQLPrepareW(stmt.Get(), reinterpret_cast<SQLWCHAR*>(&text[0]), SQL_NTS))) return std::nullopt;
  // valueLength is measured before the terminator is added, so it counts bytes without it: "123"
  // gives 6 bytes in a 4-character buffer. The column size is the character count, raised to 1 for
  // an empty id.
  std::wstring value = parameter ? com::AnsiToWide(*parameter) : std::wstring();
  SQLLEN valueLength = static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR));
  if (parameter) {
    value.push_back(0);
    if (!SQL_SUCCEEDED(SQLBindParameter(stmt.Get(), 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                        value.size() == 1 ? 1 : value.size() - 1, 0, &value[0], valueLength,
                                        &valueLength))) {
      return std::nullopt;
    }
  }
  if (!SQL_SUCCEEDED(SQLExecute(stmt.Get()))) return std::nullopt;
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.Get(), &columns))) return std::nullopt;
  SQLUSMALLINT wanted = 0;
  // Columns are numbered from 1, so 0 in wanted means none matched; the loop stops at the first
  // match, and a column that cannot be described is skipped.
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns) && !wanted; ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(stmt.Get(), c, name, 256, &nameLength, &type, &size, &digits, &nullable))) {
      continue;
    }
    // The reported length is the full name length and can exceed what the 256-character buffer
    // holds, so it is clamped to the 255 characters actually there.
    if (nameLength < 0) nameLength = 0;
    if (nameLength > 255) nameLength = 255;
    if (SameName(std::wstring(name, name + nameLength), field)) wanted = c;
  }
  // Only SQL_SUCCESS counts: no row (SQL_NO_DATA) and SQL_SUCCESS_WITH_INFO both give nothing.
  if (!wanted || SQLFetch(stmt.Get()) != SQL_SUCCESS) return std::nullopt;
  auto column = ColumnText(stmt.Get(), wanted);
  if (!column) return std::nullopt;
  return com::WideToAnsi(*column);
}

// Company and app are not used; the RootDirectory of the Root_T row with Status 1 is the answer.
std::optional<std::string> OdbcPatientDatabase::RootFolder(const std::string&, const std::string&) {
  return FirstRowField(L"SELECT * FROM Root_T WHERE Status =1;", L"RootDirectory", nullptr);
}

std::optional<std::int64_t> OdbcPatientDatabase::PatientNumber(const std::string&, const std::string&,
                                                               const std::string& patientId) {
  // Since the id is bound to a LIKE marker, characters such as % inside it still act as wildcards.
  auto text = FirstRowField(L"SELECT * FROM Patient_T WHERE PersonNr_CH like ?;", L"PatientID", &patientId);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll reads the leading decimal digits: "42abc" gives 42, "abc" leaves end at the start and
  // gives nothing, and a value past the long long range comes back clamped.
  const long long number = std::strtoll(text->c_str(), &end, 10);
  if (end == text->c_str()) return std::nullopt;
  return number;
}

}  // namespace qx::link
