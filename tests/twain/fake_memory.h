#pragma once
// Memory blocks as the manager would hand them out, each a vector the tests can look into; a
// handle that was never handed out locks to nothing.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "twain/memory.h"

namespace qx::twain::testing {

class FakeMemory : public Memory {
 public:
  TW_HANDLE Allocate(std::uint32_t size) override {
    auto block = std::make_unique<std::vector<std::uint8_t>>(size);
    TW_HANDLE h = block.get();
    blocks_[h] = std::move(block);
    return h;
  }
  void Free(TW_HANDLE h) override { blocks_.erase(h); }
  void* Lock(TW_HANDLE h) override {
    auto it = blocks_.find(h);
    return it == blocks_.end() ? nullptr : it->second->data();
  }
  void Unlock(TW_HANDLE) override {}
  std::size_t SizeOf(TW_HANDLE h) override {
    auto it = blocks_.find(h);
    return it == blocks_.end() ? 0 : it->second->size();
  }
  std::size_t Blocks() const { return blocks_.size(); }

  // A block holding `bytes` (a container as an application would build it).
  template <typename T>
  TW_HANDLE Hold(const T& value, std::size_t size = sizeof(T)) {
    TW_HANDLE h = Allocate(static_cast<std::uint32_t>(size));
    if (size) std::memcpy(Lock(h), &value, std::min(size, sizeof(T)));
    return h;
  }

 private:
  std::map<TW_HANDLE, std::unique_ptr<std::vector<std::uint8_t>>> blocks_;
};

}  // namespace qx::twain::testing
