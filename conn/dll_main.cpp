// The class QXConn.dll serves; its entry points are the shared ones of common/com.
#include "QXConn.h"
#include "common/com/com_module.h"
#include "conn/conn_object.h"
#include "conn/thread_state.h"

namespace qx::com {

const ComClassTable& ServedClasses() {
  static const ComClass kClasses[] = {
      {&CLSID_Conn, "QXConn.Conn", "QXConn.Conn", &conn::CreateConnObject, &LIBID_QXConn, 1},
  };
  // Conn keeps its host names, settings and connections per thread: they go with the thread.
  static const ComClassTable kTable{kClasses, sizeof kClasses / sizeof kClasses[0], &conn::ReleaseThreadState};
  return kTable;
}

}  // namespace qx::com
