#pragma once
// The narrow interface through which QXConn uses a database: open a connection string, run a
// read-only query and read one field of its first row, close. ADO is the production
// implementation; ODBC reaches the same databases where ADO cannot.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "conn/error_texts.h"

namespace qx::conn {

class DbConnection {
 public:
  virtual ~DbConnection() = default;
  virtual void SetCursorLocation(std::int16_t location) = 0;
  // Opens with empty user and password arguments. False on failure (see LastFailure).
  virtual bool Open(const std::string& connectString) = 0;
  virtual bool IsOpen() = 0;
  // The connection string given to the last Open; empty before.
  virtual std::string ConnectString() const = 0;
  // Runs a forward-only, read-only query. On success `value` gets `field` of the first row,
  // or nothing when there is no row (or `field` is empty).
  virtual bool Query(const std::string& sql, const std::string& field, std::optional<std::string>& value) = 0;
  virtual void Close() = 0;
  virtual DbFailure LastFailure() const = 0;
};

class DbProvider {
 public:
  virtual ~DbProvider() = default;
  // A new, unopened connection; nullptr when none can be created.
  virtual std::shared_ptr<DbConnection> NewConnection() = 0;
};

}  // namespace qx::conn
