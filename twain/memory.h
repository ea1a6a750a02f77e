#pragma once
// Memory: the blocks the source and the application hand each other (capability containers, the
// native image, status texts). The manager's allocator when it gave us one, the system's
// movable global memory otherwise; a fake in the native tests.
#include <cstddef>
#include <cstdint>

#include "twain/protocol.h"

namespace qx::twain {

class Memory {
 public:
  virtual ~Memory() = default;
  // Null when the block cannot be had.
  virtual TW_HANDLE Allocate(std::uint32_t size) = 0;
  virtual void Free(TW_HANDLE handle) = 0;
  // Null for a handle that is no block.
  virtual void* Lock(TW_HANDLE handle) = 0;
  virtual void Unlock(TW_HANDLE handle) = 0;
  // The usable size of the block behind `handle`; 0 when it is no block.
  virtual std::size_t SizeOf(TW_HANDLE handle) = 0;
};

// A block locked for as long as this object lives.
class LockedBlock {
 public:
  LockedBlock(Memory& memory, TW_HANDLE handle)
      : memory_(memory), handle_(handle), data_(handle ? memory.Lock(handle) : nullptr) {
    size_ = data_ ? memory.SizeOf(handle) : 0;
  }
  ~LockedBlock() {
    if (data_) memory_.Unlock(handle_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  Memory& memory_;
  TW_HANDLE handle_;
  void* data_;
  std::size_t size_ = 0;
};

}  // namespace qx::twain
