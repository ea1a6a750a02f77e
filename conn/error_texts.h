#pragma once
// The errors QXConn raises to its callers and their descriptions. No description ever carries
// a password: the settings are shown with "Password: ***", and a description that comes back
// from the database layer is cleaned of the password before it is passed on.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "conn/db_settings.h"

namespace qx::conn {

enum ErrorNumber : std::int32_t {
  kConnectionNotOpen = -71,
  kTestQueryFailed = -72,
  kOpenFailed = -73,
};

// "OpenFailed" and so on; "Unknown" for any other number (a database layer's own).
const char* ErrorNumberName(std::int32_t number);

// An error with the number, source and description a COM caller receives.
class ConnError : public std::runtime_error {
 public:
  ConnError(std::int32_t number, std::string source, std::string description)
      : std::runtime_error(description),
        Number(number),
        Source(std::move(source)),
        Description(std::move(description)) {}
  std::int32_t Number;
  std::string Source;
  std::string Description;
};

// The last failure of the database layer: its number and description.
struct DbFailure {
  std::int32_t Number = 0;
  std::string Description;
};

// `text` with every occurrence of `password`, and every value after "Password=" or "PWD=" up
// to the next ';' or line end, replaced by "***".
std::string HidePassword(const std::string& text, const std::string& password);

// -73 raised by TestConnection(Ex) (prefix "QXConn.TestConnection") or by the connection
// builders (prefix "QXConn.InitConnectString").
ConnError OpenFailedError(const std::string& routine, const DbFailure& failure, const DbSettings& settings);

// -72 of the test query.
ConnError TestQueryError(const DbFailure& failure, const std::string& password);

// -71 for a cached connection that is no longer open; `operation` is "GetConnection" or
// "GetLOGConnection".
ConnError NotOpenError(const std::string& operation, const DbFailure& failure, const std::string& password);

}  // namespace qx::conn
