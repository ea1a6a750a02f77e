#pragma once
// The production database layer: ADO connection and recordset objects. A Conn caller receives
// the ADO connection object itself.
#include <windows.h>
#include <oaidl.h>

#include "common/win/com_handles.h"
#include "conn/database.h"

namespace qx::conn {

// ADO's _Connection interface {00000550-0000-0010-8000-00AA006D2EA4}: the interface of the
// connection object that callers receive (as IDispatch; our type library does not declare it).
extern const IID kAdoConnectionInterface;

// A connection whose automation object can be handed to COM callers.
class AutomationConnection {
 public:
  virtual ~AutomationConnection() = default;
  // A new reference to the connection object.
  virtual IDispatch* NewReference() = 0;
};

class AdoProvider : public DbProvider {
 public:
  std::shared_ptr<DbConnection> NewConnection() override;
};

}  // namespace qx::conn
