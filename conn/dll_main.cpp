// The class QXConn.dll serves; its entry points are the shared ones of common/com.
#include "QXConn.h"
#include "common/com/com_module.h"
#include "conn/conn_object.h"

namespace qx::com {

const ComClassTable& ServedClasses() {
  static const ComClass kClasses[] = {
      {&CLSID_Conn, "QXConn.Conn", "QXConn.Conn", &conn::CreateConnObject, &LIBID_QXConn},
  };
  static const ComClassTable kTable{kClasses, sizeof kClasses / sizeof kClasses[0]};
  return kTable;
}

}  // namespace qx::com
