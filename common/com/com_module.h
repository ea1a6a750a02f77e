#pragma once
// What every in-process COM server of ours keeps about itself: its module handle, its count of
// live objects and server locks, and the table of the classes it serves. The library is linked
// statically into each server, so each DLL has its own; the Dll* entry points (com_exports.cpp)
// are built from the table.
#include <windows.h>

#include <cstddef>

namespace qx::com {

// Makes a new object of a class and asks it for `iid`.
using CreateObjectFunction = HRESULT (*)(REFIID iid, void** out);

// One class a server serves. The IDs come from the type library's generated files.
struct ComClass {
  const CLSID* ClassId;
  const char* ProgId;       // the version-independent ProgID
  const char* Description;  // the class key's default value
  CreateObjectFunction Create;
  const GUID* TypeLibrary;  // the library embedded as resource TYPELIB 1, registered with the class
  // Above 0: the class also has the version-dependent ProgID ProgId + "." + Version, which the
  // version-independent one names as its current version (CurVer).
  unsigned Version = 0;
};

struct ComClassTable {
  const ComClass* Classes;
  std::size_t Count;
  // When set, called on each thread of the process as it ends (DLL_THREAD_DETACH), for state a
  // server keeps per thread.
  void (*ThreadEnded)() = nullptr;
};

// Defined once by each server: the classes it serves.
const ComClassTable& ServedClasses();

HMODULE ThisModule();
void SetThisModule(HMODULE module);
// Objects and class factories count alike: while one lives, the server is in use.
void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
// True while objects or class factories live or the server is locked: DllCanUnloadNow answers
// S_FALSE then.
bool ServerInUse();

// DllGetClassObject: a class factory for `requested` when the table serves it,
// CLASS_E_CLASSNOTAVAILABLE otherwise.
HRESULT GetClassObject(const ComClassTable& table, REFCLSID requested, REFIID iid, void** out);

}  // namespace qx::com
