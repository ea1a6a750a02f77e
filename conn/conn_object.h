#pragma once
// The COM class Conn: the dual interface _Conn over ConnService.
#include <windows.h>

#include "QXConn.h"

namespace qx::conn {

// Creates a Conn object and queries it for `iid`.
HRESULT CreateConnObject(REFIID iid, void** out);

}  // namespace qx::conn
