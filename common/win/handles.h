#pragma once
// Small owners of Win32 resources, so that no error path can leak a handle, a global memory
// block or a lock.
#include <windows.h>

#include <utility>

namespace qx::win {

// A kernel handle closed with CloseHandle. Both NULL and INVALID_HANDLE_VALUE mean "none".
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) Reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return Valid(); }
  void Reset(HANDLE h = nullptr) {
    if (Valid()) CloseHandle(h_);
    h_ = h;
  }
  HANDLE Release() { return std::exchange(h_, nullptr); }

 private:
  HANDLE h_ = nullptr;
};

// A global memory object, freed with GlobalFree.
class GlobalMemory {
 public:
  GlobalMemory() = default;
  GlobalMemory(UINT flags, SIZE_T size) : h_(GlobalAlloc(flags, size)) {}
  ~GlobalMemory() { Reset(); }
  GlobalMemory(GlobalMemory&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  GlobalMemory& operator=(GlobalMemory&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  GlobalMemory(const GlobalMemory&) = delete;
  GlobalMemory& operator=(const GlobalMemory&) = delete;

  HGLOBAL Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Reset() {
    if (h_) GlobalFree(h_);
    h_ = nullptr;
  }
  // Hands the block to the caller, who frees it from now on.
  HGLOBAL Release() { return std::exchange(h_, nullptr); }

 private:
  HGLOBAL h_ = nullptr;
};

// A lock on a movable global memory object, released with GlobalUnlock.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL h) : h_(h), p_(h ? GlobalLock(h) : nullptr) {}
  ~GlobalLockGuard() { Unlock(); }
  GlobalLockGuard(GlobalLockGuard&& o) noexcept : h_(std::exchange(o.h_, nullptr)), p_(std::exchange(o.p_, nullptr)) {}
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(GlobalLockGuard&&) = delete;

  void* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Unlock() {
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
