#include "plugin/protocol/command_queue.h"

#include <cstring>
#include <utility>

namespace qx {

std::uint32_t QueuedCommand::Payload32() const {
  std::uint32_t v = 0;
  if (Code < 0) return 0;
  std::memcpy(&v, Payload(), CbData < 4 ? CbData : 4);
  return v;
}

CommandQueue::CommandQueue(PayloadAllocator allocator) : allocator_(std::move(allocator)) {}

bool CommandQueue::Put(WindowHandle sender, std::int32_t code, const void* data, std::uint32_t cbData) {
  const int next = (write_ + 1) % kSlots;
  if (next == read_) return false;
  if (cbData > 0 && data == nullptr) cbData = 0;  // nothing was actually sent

  QueuedCommand c;
  c.Sender = sender;
  c.Code = code;
  c.CbData = cbData;
  if (cbData <= 4) {
    if (cbData) std::memcpy(c.Inline.data(), data, cbData);
  } else {
    c.Block = allocator_ ? allocator_(cbData) : nullptr;
    if (!c.Block) return false;
    std::memcpy(c.Block->Data(), data, cbData);
  }
  slots_[next] = std::move(c);
  write_ = next;
  return true;
}

QueuedCommand CommandQueue::Take() {
  if (Empty()) return QueuedCommand{};
  read_ = (read_ + 1) % kSlots;
  return std::move(slots_[read_]);
}

}  // namespace qx
