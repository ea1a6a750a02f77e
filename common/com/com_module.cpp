/*
 * Keeps the server-wide state behind the DLL entry points: the module handle and two interlocked
 * counters, one for live objects including class factories and one for LockServer locks, which
 * together decide ServerInUse. GetClassObject finds the requested CLSID in the class table, wraps
 * that entry's create function in a ClassFactory and hands out the requested interface. The
 * factory's CreateInstance then calls the function once for each new object.
 */
#include "common/com/com_module.h"

#include <objbase.h>

#include <new>

namespace qx::com {

namespace {

HMODULE g_module = nullptr;
LONG g_objects = 0;
LONG g_locks = 0;

// A caller may hold a class factory and create objects later: the factory keeps the server
// in use while it lives, as the objects do.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(CreateObjectFunction create) : create_(create) { ObjectCreated(); }
  ~ClassFactory() { ObjectDestroyed(); }
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    // Deleting at zero runs the destructor, which lowers the object count.
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused because create functions take no outer unknown.
    if (outer) return CLASS_E_NOAGGREGATION;
    return create_(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    com::LockServer(lock != FALSE);
    return S_OK;
  }

 private:
  // Starts at 1 for the creator's reference, which GetClassObject drops after its QueryInterface.
  LONG refs_ = 1;
  CreateObjectFunction create_;
};

}  // namespace

HMODULE ThisModule() { return g_module; }
void SetThisModule(HMODULE module) { g_module = module; }
void ObjectCreated() { InterlockedIncrement(&g_objects); }
void ObjectDestroyed() { InterlockedDecrement(&g_objects); }
void LockServer(bool lock) {
  if (lock) {
    InterlockedIncrement(&g_locks);
  } else {
    InterlockedDecrement(&g_locks);
  }
}
// For example, one live object and no locks gives true, while no objects and a matched Lock/Unlock
// pair gives false.
bool ServerInUse() { return g_objects > 0 || g_locks > 0; }

HRESULT GetClassObject(const ComClassTable& table, REFCLSID requested, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CreateObjectFunction create = nullptr;
  // The loop stops at the first match, so a CLSID listed twice uses its first create function.
  for (std::size_t i = 0; i < table.Count && !create; ++i) {
    if (*table.Classes[i].ClassId == requested) create = table.Classes[i].Create;
  }
  if (!create) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory(create);
  if (!factory) return E_OUTOFMEMORY;
  // QueryInterface adds the caller's reference and Release then drops the creation one. When
  // QueryInterface fails, this deletes the factory and its error is returned.
  HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

}  // namespace qx::com
