// The class QXLink.dll serves; its entry points are the shared ones of common/com.
#include "QXLink.h"
#include "common/com/com_module.h"
#include "link/appl_object.h"

namespace qx::com {

const ComClassTable& ServedClasses() {
  static const ComClass kClasses[] = {
      {&CLSID_Appl, "QXLink.Appl", "QXLink.Appl", &link::CreateApplObject, &LIBID_QXLink, 1},
  };
  static const ComClassTable kTable{kClasses, sizeof kClasses / sizeof kClasses[0]};
  return kTable;
}

}  // namespace qx::com
