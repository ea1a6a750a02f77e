#pragma once
// The library's module handle and its count of live objects and server locks.
#include <windows.h>

namespace qx::conn {

HMODULE ThisModule();
void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool ServerInUse();

}  // namespace qx::conn
