#pragma once
// What every in-process COM server of ours keeps about itself: its module handle, its count of
// live objects and server locks, and the class factory of its one class. The library is linked
// statically into each server, so each DLL has its own.
#include <windows.h>

namespace qx::conn {

HMODULE ThisModule();
void SetThisModule(HMODULE module);
void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
// True while objects live or the server is locked: DllCanUnloadNow answers S_FALSE then.
bool ServerInUse();

// Makes a new object of the server's class and asks it for `iid`.
using CreateObjectFunction = HRESULT (*)(REFIID iid, void** out);

// DllGetClassObject for a server of one class: a class factory for `served` whose objects
// `create` makes; CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT GetClassObject(REFCLSID requested, REFCLSID served, CreateObjectFunction create, REFIID iid, void** out);

}  // namespace qx::conn
