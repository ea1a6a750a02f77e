#pragma once
// The ring of host commands waiting to be handled: 40 slots, of which 39 can hold commands at a
// time. A payload of up to 4 bytes travels inside the slot; a larger one is copied into a block
// that the slot owns until the command has been handled. Only what a command can use is copied
// (4 bytes; for a settings block its header and at most 1024 text bytes), so a message of any
// size from any program costs at most that much memory per slot; the size that arrived is kept
// for the checks.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "plugin/protocol/protocol_types.h"

namespace qx {

// A block of memory holding a copy of a command payload (on Windows a locked movable global
// memory object). Released when the owner lets go of it.
class PayloadBlock {
 public:
  virtual ~PayloadBlock() = default;
  virtual std::uint8_t* Data() = 0;
};

// Makes a zero-filled block of the given size; nullptr when memory cannot be had.
using PayloadAllocator = std::function<std::unique_ptr<PayloadBlock>(std::uint32_t size)>;

// The most bytes of a payload that a command of `code` can use.
std::uint32_t UsablePayloadBytes(std::int32_t code);

struct QueuedCommand {
  WindowHandle Sender = 0;
  std::int32_t Code = -1;
  std::uint32_t CbData = 0;              // the size that arrived
  std::uint32_t CopiedBytes = 0;         // the part of it that was kept
  std::array<std::uint8_t, 4> Inline{};  // the payload itself when CopiedBytes <= 4
  std::unique_ptr<PayloadBlock> Block;   // the payload copy when CopiedBytes > 4

  const std::uint8_t* Payload() const { return CopiedBytes > 4 ? Block->Data() : Inline.data(); }
  // The first four payload bytes as a 32-bit value (0 where fewer bytes were sent).
  std::uint32_t Payload32() const;
};

class CommandQueue {
 public:
  static constexpr int kSlots = 40;

  explicit CommandQueue(PayloadAllocator allocator);

  // Copies the command in. False when the queue is full or the payload copy cannot be made;
  // nothing changes then.
  bool Put(WindowHandle sender, std::int32_t code, const void* data, std::uint32_t cbData);

  // Takes the oldest command. On an empty queue the result's Code is -1.
  QueuedCommand Take();

  bool Empty() const { return read_ == write_; }

 private:
  PayloadAllocator allocator_;
  std::array<QueuedCommand, kSlots> slots_;
  int write_ = 0;  // slot used by the last put
  int read_ = 0;   // slot used by the last take
};

}  // namespace qx
