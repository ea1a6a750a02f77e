/*
 * Keeps the table of opened sensors and runs every USB step on them through the backend.
 * OpenDevice claims a free slot by opening the interface path with the slot's number, and keeps it
 * only when the device descriptor matches the vendor and product; OpenPipe then learns the slot's
 * pipes. The transfer, policy, flush and abort calls all reach the slot's first bulk pipes through
 * Endpoint_. The lock guards only the slot array and is released around backend calls, so each
 * step that takes it again first checks that the slot still holds the file or USB handle it
 * started with.
 */
#include "sensor_usb/device_table.h"

#include "sensor_usb/tkr_protocol.h"

namespace tkr {

namespace {
// Size of a standard USB device descriptor; OpenDevice reads the vendor at offset 8 and the
// product at offset 10, both little-endian.
constexpr std::uint32_t kDescriptorBytes = 18;

// Only the invalid-handle error gets a library code; any other system error is returned as its own
// number.
std::int32_t MapHandleError(std::uint32_t e) {
  return e == syserr::kInvalidHandle ? kInvalidHandle : static_cast<std::int32_t>(e);
}

// Unlike MapTransferError, the semaphore time-out passes through as the raw system number rather
// than kTimeout.
std::int32_t MapPolicyError(std::uint32_t e) {
  if (e == syserr::kInvalidParameter) return kInvalidParameter;
  return e == syserr::kSemTimeout ? static_cast<std::int32_t>(e) : MapTransferError(e);
}
}  // namespace

std::int32_t MapTransferError(std::uint32_t e) {
  switch (e) {
    case syserr::kSemTimeout: return kTimeout;
    case syserr::kInvalidHandle: return kInvalidHandle;
    case syserr::kNotEnoughMemory: return kNoMemory;
    default: return static_cast<std::int32_t>(e);
  }
}

// The caller must hold lock_. The USB handle is freed before its file is closed, and the reset
// slot has File 0 and all pipes kNoPipe, so Free() is true again.
void DeviceTable::ReleaseLocked(Slot& s) {
  if (s.Usb) backend_.Free(s.Usb);
  if (s.File) backend_.CloseFile(s.File);
  s = Slot{};
}

int DeviceTable::OpenDevice(std::uint16_t product) {
  int first = -1;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (int d = 0; d < kSlotCount && first < 0; ++d)
      if (slots_[d].Free()) first = d;
  }
  if (first < 0) return -1;

  // The interface number of the class and the slot number are the same.
  for (int d = first; d < kSlotCount; ++d) {
    {
      // The lock was dropped since the last check, so another caller may have claimed this slot in
      // between.
      std::lock_guard<std::mutex> g(lock_);
      if (!slots_[d].Free()) continue;
    }
    std::string path;
    const std::uint32_t e = backend_.InterfacePath(static_cast<std::uint32_t>(d), path);
    if (e == syserr::kNoMoreItems) break;  // interface numbers are dense: none further
    // Interfaces without a usable path are skipped, but the scan goes on to the next number.
    if (e != 0 || path.empty() || path.size() > kMaxPath) continue;
    FileId file = 0;
    if (backend_.OpenFile(path, file) != 0 || file == 0) continue;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!slots_[d].Free()) {  // taken meanwhile by another caller
        backend_.CloseFile(file);
        continue;
      }
      // The slot is claimed with the file before the slow initialization, so a concurrent
      // OpenDevice skips it.
      slots_[d].File = file;
      slots_[d].Path = path;
    }
    backend_.Settle();

    UsbId usb = 0;
    bool match = false;
    if (backend_.Initialize(file, usb) == 0 && usb != 0) {
      std::uint8_t desc[kDescriptorBytes] = {};
      std::uint32_t got = 0;
      // The descriptor must arrive whole (18 bytes) and carry descriptor type 1.
      if (backend_.DeviceDescriptor(usb, desc, kDescriptorBytes, got) == 0 && got == kDescriptorBytes && desc[1] == 1) {
        match = Le16(desc + 8) == vendorId_ && Le16(desc + 10) == product;
      }
    } else {
      usb = 0;
    }
    std::lock_guard<std::mutex> g(lock_);
    if (slots_[d].File != file) {  // closed by another caller while we were opening it
      if (usb) backend_.Free(usb);
      continue;
    }
    if (match) {
      slots_[d].Usb = usb;
      return d;
    }
    // The USB handle was never stored in the slot, so it is freed here and ReleaseLocked only
    // closes the file; the scan then continues with the next slot.
    if (usb) backend_.Free(usb);
    ReleaseLocked(slots_[d]);
  }
  return -1;
}

int DeviceTable::OpenPipe(int slot) {
  if (!ValidSlot(slot)) return -1;
  UsbId usb = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (slots_[slot].Free() || slots_[slot].Usb == 0) return slot;
    usb = slots_[slot].Usb;
  }
  // A fresh Slot starts with every pipe set to kNoPipe, and its pipes are copied into the table
  // only when every endpoint was classified.
  Slot learnt;
  bool ok = backend_.EndpointCount(usb, learnt.EndpointCount) == 0;
  int counts[4] = {0, 0, 0, 0};
  for (unsigned i = 0; ok && i < learnt.EndpointCount; ++i) {
    PipeInfo p;
    if (backend_.QueryPipe(usb, static_cast<std::uint8_t>(i), p) != 0) {
      ok = false;
      break;
    }
    // Bit 0x80 of the endpoint address marks an IN pipe; for example, bulk pipe 0x81 gets kind 1
    // and lands in BulkIn[0].
    const bool in = (p.PipeId & 0x80) != 0;
    int kind;
    if (p.Type == PipeType::Bulk)
      kind = in ? 1 : 0;
    else if (p.Type == PipeType::Interrupt)
      kind = in ? 3 : 2;
    else {
      ok = false;  // isochronous or control pipes are not ours
      break;
    }
    // A ninth pipe of one kind fails the whole discovery.
    if (counts[kind] == kPipesPerKind) {
      ok = false;
      break;
    }
    auto& list = kind == 0   ? learnt.BulkOut
                 : kind == 1 ? learnt.BulkIn
                 : kind == 2 ? learnt.InterruptOut
                             : learnt.InterruptIn;
    list[counts[kind]++] = p.PipeId;
  }
  std::lock_guard<std::mutex> g(lock_);
  Slot& s = slots_[slot];
  // The slot now belongs to someone else, so it is left as it is.
  if (s.Usb != usb) return -1;  // closed meanwhile
  if (!ok) {
    ReleaseLocked(s);
    return -1;
  }
  s.BulkOut = learnt.BulkOut;
  s.BulkIn = learnt.BulkIn;
  s.InterruptOut = learnt.InterruptOut;
  s.InterruptIn = learnt.InterruptIn;
  s.EndpointCount = learnt.EndpointCount;
  return slot;
}

void DeviceTable::CloseDevice(int slot) {
  if (!ValidSlot(slot)) return;
  std::lock_guard<std::mutex> g(lock_);
  ReleaseLocked(slots_[slot]);
}

void DeviceTable::CloseAll() {
  std::lock_guard<std::mutex> g(lock_);
  for (auto& s : slots_)
    if (!s.Free()) ReleaseLocked(s);
}

Slot DeviceTable::Snapshot(int slot) const {
  std::lock_guard<std::mutex> g(lock_);
  return ValidSlot(slot) ? slots_[slot] : Slot{};
}

int DeviceTable::OpenCount() const {
  std::lock_guard<std::mutex> g(lock_);
  int n = 0;
  for (const auto& s : slots_) n += s.Free() ? 0 : 1;
  return n;
}

// Always the first pipe of its kind. A slot opened without OpenPipe has no pipes, so every
// transfer on it fails with kInvalidHandle.
bool DeviceTable::Endpoint_(int slot, Which which, Endpoint& ep) const {
  if (!ValidSlot(slot)) return false;
  std::lock_guard<std::mutex> g(lock_);
  const Slot& s = slots_[slot];
  ep.Usb = s.Usb;
  ep.Pipe = which == Which::BulkIn ? s.BulkIn[0] : s.BulkOut[0];
  return ep.Usb != 0 && ep.Pipe != kNoPipe;
}

std::int32_t DeviceTable::SuspendDevice(int slot, std::uint32_t delayMs) {
  UsbId usb = 0;
  {
    if (!ValidSlot(slot)) return kInvalidHandle;
    std::lock_guard<std::mutex> g(lock_);
    usb = slots_[slot].Usb;
  }
  if (usb == 0) return kInvalidHandle;
  const std::uint8_t on = 1;
  // Auto-suspend is switched on first, and the delay is set only if that succeeds.
  std::uint32_t e = backend_.SetPowerPolicy(usb, kPowerAutoSuspend, &on, 1);
  if (e) return MapHandleError(e);
  e = backend_.SetPowerPolicy(usb, kPowerSuspendDelay, &delayMs, 4);
  return static_cast<std::int32_t>(e);
}

std::int32_t DeviceTable::ResumeDevice(int slot) {
  UsbId usb = 0;
  {
    if (!ValidSlot(slot)) return kInvalidHandle;
    std::lock_guard<std::mutex> g(lock_);
    usb = slots_[slot].Usb;
  }
  if (usb == 0) return kInvalidHandle;
  const std::uint8_t off = 0;
  return MapHandleError(backend_.SetPowerPolicy(usb, kPowerAutoSuspend, &off, 1));
}

std::int32_t DeviceTable::Transfer(int slot, bool write, std::uint8_t* data, std::uint32_t length, std::uint32_t& done,
                                   std::uint32_t& systemError) {
  done = 0;
  systemError = 0;
  Endpoint ep;
  if (!Endpoint_(slot, write ? Which::BulkOut : Which::BulkIn, ep)) return kInvalidHandle;
  if (data == nullptr && length != 0) return kInvalidParameter;
  // A zero result means the transfer was started without pending; both that case and the pending
  // case wait for the byte count.
  const std::uint32_t e =
      write ? backend_.BeginWrite(ep.Usb, ep.Pipe, data, length) : backend_.BeginRead(ep.Usb, ep.Pipe, data, length);
  std::uint32_t n = 0;
  if (e == 0) {
    systemError = backend_.WaitTransfer(ep.Usb, n);
    if (systemError) return static_cast<std::int32_t>(systemError);
  } else if (e == syserr::kIoPending) {
    systemError = backend_.WaitTransfer(ep.Usb, n);
    // A pending transfer that fails or moves no bytes gives kIncomplete, but systemError still
    // carries the system's reason for ReadPipeWithin.
    if (systemError != 0 || n == 0) return kIncomplete;
  } else {
    systemError = e;
    return MapTransferError(e);
  }
  // For example, a 16-byte read that reports 20 bytes gives kIncomplete and leaves done at 0.
  if (n > length) return kIncomplete;            // never more than asked for
  if (write && n != length) return kIncomplete;  // a partial write is not a success
  done = n;
  return kOk;
}

std::int32_t DeviceTable::WritePipeSync(int slot, const std::uint8_t* data, std::uint32_t length, std::uint32_t& done) {
  std::uint32_t systemError = 0;
  return Transfer(slot, true, const_cast<std::uint8_t*>(data), length, done, systemError);
}

std::int32_t DeviceTable::ReadPipeSync(int slot, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& done) {
  std::uint32_t systemError = 0;
  return Transfer(slot, false, buffer, length, done, systemError);
}

std::int32_t DeviceTable::ReadPipeWithin(int slot, std::uint8_t* buffer, std::uint32_t length, std::uint32_t& done,
                                         std::uint32_t ms) {
  done = 0;
  Endpoint ep;
  if (!Endpoint_(slot, Which::BulkIn, ep)) return kInvalidHandle;
  // The caller's time-out, to be put back. A pipe whose policy cannot be read or set is not
  // read at all: without the bound the read could wait for ever.
  std::uint32_t previous = 0, size = sizeof previous;
  // size is in-out: a returned size other than 4 is treated as an invalid parameter.
  std::uint32_t e = backend_.GetPipePolicy(ep.Usb, ep.Pipe, kPipeTransferTimeout, &previous, size);
  if (e == 0 && size != sizeof previous) e = syserr::kInvalidParameter;
  if (e == 0) e = backend_.SetPipePolicy(ep.Usb, ep.Pipe, kPipeTransferTimeout, &ms, sizeof ms);
  if (e) return MapPolicyError(e);

  std::uint32_t systemError = 0;
  std::int32_t r = Transfer(slot, false, buffer, length, done, systemError);
  // A pending read that the bound ended completes with the system's time-out error.
  if (systemError == syserr::kSemTimeout) r = kTimeout;

  // The previous time-out is put back whatever the read gave.
  const std::uint32_t restored =
      backend_.SetPipePolicy(ep.Usb, ep.Pipe, kPipeTransferTimeout, &previous, sizeof previous);
  // When the read itself failed, its result wins and an error from putting back the time-out is
  // not reported.
  if (r == kOk && restored) {
    // A pipe that no longer takes its policy is not usable: what arrived is dropped.
    done = 0;
    return MapPolicyError(restored);
  }
  return r;
}

std::int32_t DeviceTable::FlushInPipe(int slot) {
  Endpoint ep;
  if (!Endpoint_(slot, Which::BulkIn, ep)) return kInvalidHandle;
  return MapHandleError(backend_.FlushPipe(ep.Usb, ep.Pipe));
}

// This time-out stays on the pipe and governs every later ReadPipeSync on it.
std::int32_t DeviceTable::SetInPipeTimeout(int slot, std::uint32_t ms) {
  Endpoint ep;
  if (!Endpoint_(slot, Which::BulkIn, ep)) return kInvalidHandle;
  return MapPolicyError(backend_.SetPipePolicy(ep.Usb, ep.Pipe, kPipeTransferTimeout, &ms, 4));
}

std::int32_t DeviceTable::AbortBulkPipes(int slot) {
  Endpoint in, out;
  // Both pipes must exist before either is aborted; the in pipe goes first, and when its abort
  // fails the out pipe is left untouched.
  if (!Endpoint_(slot, Which::BulkIn, in) || !Endpoint_(slot, Which::BulkOut, out)) return kInvalidHandle;
  const std::uint32_t e = backend_.AbortPipe(in.Usb, in.Pipe);
  if (e) return MapHandleError(e);
  return static_cast<std::int32_t>(backend_.AbortPipe(out.Usb, out.Pipe));
}

}  // namespace tkr
