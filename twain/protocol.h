#pragma once
// The acquisition interface's constants and structures, from the protocol's own header. On
// Windows that header expects the system's handle types to be declared already.
#ifdef _WIN32
#include <windows.h>
#endif
#include "tests/twain/peers/twain.h"
