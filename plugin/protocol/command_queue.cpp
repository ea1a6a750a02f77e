/*
 * Keeps host commands in a fixed ring and hands them back oldest first. Put uses
 * UsablePayloadBytes to decide how much of a payload to keep. Up to 4 bytes are stored inside the
 * slot, and anything larger goes into a block from the allocator. Take moves the command out, so
 * the caller owns its block.
 */
#include "plugin/protocol/command_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "plugin/protocol/settings_block.h"

namespace qx {

std::uint32_t UsablePayloadBytes(std::int32_t code) {
  // Any other code keeps at most 4 bytes, so a 10000-byte GetStatus message keeps only 4 of them.
  if (code == cmd::SetSettings) return sizeof(SettingsHeader) + kMaxSettingsTextLength;
  return 4;
}

std::uint32_t QueuedCommand::Payload32() const {
  std::uint32_t v = 0;
  // A default-made command, such as the one Take returns on an empty queue, reads as 0.
  if (Code < 0) return 0;
  // Copies no more bytes than were kept and leaves the rest zero; for example, 2 bytes sent give a
  // value whose upper two bytes are 0.
  std::memcpy(&v, Payload(), std::min<std::uint32_t>(CopiedBytes, 4));
  return v;
}

CommandQueue::CommandQueue(PayloadAllocator allocator) : allocator_(std::move(allocator)) {}

bool CommandQueue::Put(WindowHandle sender, std::int32_t code, const void* data, std::uint32_t cbData) {
  const int next = (write_ + 1) % kSlots;
  // One slot always stays empty so that a full ring differs from an empty one, which leaves 39
  // usable slots out of 40.
  if (next == read_) return false;
  if (cbData > 0 && data == nullptr) cbData = 0;  // nothing was actually sent

  QueuedCommand c;
  c.Sender = sender;
  c.Code = code;
  c.CbData = cbData;
  c.CopiedBytes = std::min(cbData, UsablePayloadBytes(code));
  if (c.CopiedBytes <= 4) {
    if (c.CopiedBytes) std::memcpy(c.Inline.data(), data, c.CopiedBytes);
  } else {
    c.Block = allocator_ ? allocator_(c.CopiedBytes) : nullptr;
    // This returns before slots_ or write_ change, so a failed copy leaves the queue as it was.
    if (!c.Block || !c.Block->Data()) return false;
    std::memcpy(c.Block->Data(), data, c.CopiedBytes);
  }
  slots_[next] = std::move(c);
  write_ = next;
  return true;
}

QueuedCommand CommandQueue::Take() {
  if (Empty()) return QueuedCommand{};
  // The index advances first because read_ names the slot of the last take.
  read_ = (read_ + 1) % kSlots;
  return std::move(slots_[read_]);
}

}  // namespace qx
