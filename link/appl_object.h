#pragma once
// The COM class Appl: the dual interface _Appl over the host link.
#include <windows.h>

namespace qx::link {

HRESULT CreateApplObject(REFIID iid, void** out);

}  // namespace qx::link
