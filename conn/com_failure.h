#pragma once
// The failure a COM call left behind: its HRESULT and the description of the thread's error
// object, when there is one.
#include <windows.h>

#include "conn/error_texts.h"

namespace qx::conn {

DbFailure FailureFromCom(HRESULT hr);

}  // namespace qx::conn
