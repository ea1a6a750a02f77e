#pragma once
// Owners of ODBC handles (aliases of Unique, unique.h): an environment, a connection and a
// statement, each freed with SQLFreeHandle of its own type, and an open connection, ended with
// SQLDisconnect before its handle is freed.
#include <windows.h>
#include <sql.h>

#include "common/win/unique.h"

namespace qx::win {

template <SQLSMALLINT Type>
void FreeOdbcHandle(SQLHANDLE h) {
  SQLFreeHandle(Type, h);
}
inline void DisconnectOdbc(SQLHDBC h) { SQLDisconnect(h); }

template <SQLSMALLINT Type>
using OdbcHandle = Unique<SQLHANDLE, &FreeOdbcHandle<Type>>;
using OdbcEnvironment = OdbcHandle<SQL_HANDLE_ENV>;
using OdbcConnection = OdbcHandle<SQL_HANDLE_DBC>;
using OdbcStatement = OdbcHandle<SQL_HANDLE_STMT>;
// The connected state of a connection handle (the handle itself has its own owner).
using OdbcConnected = Unique<SQLHDBC, &DisconnectOdbc>;

// A new handle of `Type` below `parent` (SQL_NULL_HANDLE for an environment); empty when the
// driver manager refuses it.
template <SQLSMALLINT Type>
OdbcHandle<Type> AllocateOdbc(SQLHANDLE parent) {
  SQLHANDLE h = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(Type, parent, &h))) return {};
  return OdbcHandle<Type>(h);
}

}  // namespace qx::win
