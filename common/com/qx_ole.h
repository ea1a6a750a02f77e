#pragma once
// Stands in for the header of qx_ole.idl: the real OLE declarations.
#include <oaidl.h>
