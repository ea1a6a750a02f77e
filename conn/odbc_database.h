#pragma once
// A database layer over ODBC, written with the wide-character functions. It reaches ODBC data
// sources (types 2 and 3) where ADO cannot, and serves the tests of the connection rules
// against a real database.
#include "conn/database.h"

namespace qx::conn {

class OdbcProvider : public DbProvider {
 public:
  std::shared_ptr<DbConnection> NewConnection() override;
};

}  // namespace qx::conn
