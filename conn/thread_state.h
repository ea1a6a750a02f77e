#pragma once
// The host names, settings and cached connections that all Conn objects of one thread share.
#include "conn/conn_service.h"

namespace qx::conn {

// The calling thread's state; created on first use and kept while the library is loaded.
ConnThreadState& CurrentThreadState();

}  // namespace qx::conn
