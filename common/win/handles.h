#pragma once
// Owners of Win32 resources, so that no error path can leak a handle, a key, a module, a
// global memory block or a lock. Each is a one-line alias of Unique (unique.h) with the same
// verbs: Get, Put, Reset, Release.
#include <windows.h>

#include "common/win/unique.h"

namespace qx::win {

inline void CloseKernelHandle(HANDLE h) { CloseHandle(h); }
inline void CloseFindHandle(HANDLE h) { FindClose(h); }
inline void CloseChangeNotification(HANDLE h) { FindCloseChangeNotification(h); }
inline void CloseRegistryKey(HKEY k) { RegCloseKey(k); }
inline void UnloadModule(HMODULE m) { FreeLibrary(m); }
inline void FreeGlobalMemory(HGLOBAL h) { GlobalFree(h); }
inline void FreeLocalMemory(HLOCAL h) { LocalFree(h); }
inline void UnregisterNotification(HDEVNOTIFY h) { UnregisterDeviceNotification(h); }
inline void DeleteGdiObject(HGDIOBJ h) { DeleteObject(h); }
inline void DeleteFontObject(HFONT f) { DeleteObject(f); }
// Both NULL and INVALID_HANDLE_VALUE mean "no handle".
inline bool IsHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// A kernel handle (file, event, process, thread, mailslot, mutex ...), closed with CloseHandle.
using UniqueHandle = Unique<HANDLE, &CloseKernelHandle, &IsHandle>;
// A FindFirstFile search, ended with FindClose.
using UniqueFindHandle = Unique<HANDLE, &CloseFindHandle, &IsHandle>;
// A folder's change notification (FindFirstChangeNotification), ended with
// FindCloseChangeNotification.
using UniqueChangeNotification = Unique<HANDLE, &CloseChangeNotification, &IsHandle>;
// A registry key the code opened or created itself, closed with RegCloseKey.
using UniqueKey = Unique<HKEY, &CloseRegistryKey>;
// A library loaded with LoadLibrary, freed with FreeLibrary.
using UniqueModule = Unique<HMODULE, &UnloadModule>;
// A global memory block, freed with GlobalFree.
using GlobalMemory = Unique<HGLOBAL, &FreeGlobalMemory>;
// A block the system allocated for the caller with LocalAlloc, freed with LocalFree.
using LocalMemory = Unique<HLOCAL, &FreeLocalMemory>;
// A device notification from RegisterDeviceNotification, ended with UnregisterDeviceNotification.
using UniqueDeviceNotification = Unique<HDEVNOTIFY, &UnregisterNotification>;
// A font, pen, brush or bitmap the code created, deleted with DeleteObject.
using UniqueGdiObject = Unique<HGDIOBJ, &DeleteGdiObject>;
// A font the code created with CreateFont, deleted with DeleteObject (typed, so it goes to
// WM_SETFONT and SelectObject without a cast).
using UniqueFont = Unique<HFONT, &DeleteFontObject>;

// A lock on a movable global memory block: Get() is the block's address while it is locked.
// Reset() unlocks early; the block itself belongs to its own owner.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL h) : h_(h), p_(h ? GlobalLock(h) : nullptr) {}
  ~GlobalLockGuard() { Reset(); }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

  void* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) GlobalUnlock(h_);
    p_ = nullptr;
  }

 private:
  HGLOBAL h_ = nullptr;
  void* p_ = nullptr;
};

// A named mutex held for the life of the object (single-instance check).
class NamedMutex {
 public:
  explicit NamedMutex(const char* name) : h_(CreateMutexA(nullptr, TRUE, name)) {
    alreadyExisted_ = GetLastError() == ERROR_ALREADY_EXISTS;
  }
  bool AlreadyExisted() const { return alreadyExisted_; }

 private:
  UniqueHandle h_;
  bool alreadyExisted_ = false;
};

}  // namespace qx::win
