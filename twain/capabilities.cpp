/*
 * Answers the TWAIN capability triplets for the source. A constant table gives each supported
 * capability its item type, the container MSG_GET uses and whether it may be set, while a
 * Capabilities object stores a default and a current value only for the capabilities its
 * constructor lists. Handle first sorts out the message, then gathers the capability's allowed
 * values and its current and default value (computed from the units and device facts, or taken
 * from the stored pair). It then either answers with a newly allocated container or reads the
 * application's container for MSG_SET. Each answer block is held by NewContainer until it is
 * handed over, so an early failure frees it.
 */
#include "twain/capabilities.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace qx::twain {

namespace {

// How a capability answers MSG_GET, and whether an application may change it.
struct Descriptor {
  TW_UINT16 Cap;
  TW_UINT16 ItemType;
  TW_UINT16 Container;  // of MSG_GET: TWON_ENUMERATION, TWON_ONEVALUE or TWON_ARRAY
  // Decides whether MSG_SET and MSG_RESET are accepted and whether MSG_QUERYSUPPORT reports them.
  bool Settable;
};

// The order of this table is the order CAP_SUPPORTEDCAPS lists; a capability missing from it is
// refused as TWCC_CAPUNSUPPORTED.
constexpr Descriptor kDescriptors[] = {
    {CAP_SUPPORTEDCAPS, TWTY_UINT16, TWON_ARRAY, false},
    {CAP_XFERCOUNT, TWTY_INT16, TWON_ONEVALUE, true},
    {CAP_UICONTROLLABLE, TWTY_BOOL, TWON_ONEVALUE, false},
    {CAP_DEVICEONLINE, TWTY_BOOL, TWON_ONEVALUE, false},
    {CAP_INDICATORS, TWTY_BOOL, TWON_ONEVALUE, true},
    {ICAP_XFERMECH, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_PIXELTYPE, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_COMPRESSION, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_UNITS, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_XRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, true},
    {ICAP_YRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, true},
    {ICAP_PHYSICALWIDTH, TWTY_FIX32, TWON_ONEVALUE, false},
    {ICAP_PHYSICALHEIGHT, TWTY_FIX32, TWON_ONEVALUE, false},
    {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_PIXELFLAVOR, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_PLANARCHUNKY, TWTY_UINT16, TWON_ENUMERATION, true},
};

const Descriptor* DescriptorOf(TW_UINT16 cap) {
  for (const Descriptor& d : kDescriptors)
    if (d.Cap == cap) return &d;
  return nullptr;
}

// Bytes per item. It is 0 for types the table never uses, so ReadItem and WriteItem would copy
// nothing for them.
std::size_t ItemSize(TW_UINT16 type) {
  switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    default: return 0;
  }
}

// An item of `type` at `at`, as the low bits of 32 (containers hold little-endian items).
std::uint32_t ReadItem(const std::uint8_t* at, TW_UINT16 type) {
  // Starts at zero so the bytes above a short item stay clear: a UINT16 of 16 reads back as
  // 0x00000010.
  std::uint32_t v = 0;
  std::memcpy(&v, at, ItemSize(type));
  return v;
}

// Only the low ItemSize bytes of v are stored, so 0xffff written as an INT16 item is -1.
void WriteItem(std::uint8_t* at, TW_UINT16 type, std::uint32_t v) { std::memcpy(at, &v, ItemSize(type)); }

// Resolution depends only on the units: FIX32 1270 in inches, or FIX32 500 in centimetres.
std::uint32_t ResolutionBits(TW_UINT16 units) {
  return Fix32Bits(units == TWUN_CENTIMETERS ? kDotsPerCentimetre : kDotsPerInch);
}

std::uint32_t PhysicalBits(std::uint32_t pixels, TW_UINT16 units) {
  return Fix32Bits(static_cast<double>(pixels) / (units == TWUN_CENTIMETERS ? kDotsPerCentimetre : kDotsPerInch));
}

// Whether two values of `type` are the same value (FIX32 to a hundredth).
bool SameValue(TW_UINT16 type, std::uint32_t a, std::uint32_t b) {
  // With this tolerance, 2.54 and 2.545 differ by 0.005 and count as the same value.
  if (type == TWTY_FIX32) return std::fabs(Fix32Value(a) - Fix32Value(b)) < 0.01;
  // For 2-byte types only the low 16 bits are compared, so 0x0000ffff and 0xffffffff are the same
  // INT16 -1.
  const std::uint32_t mask = ItemSize(type) == 2 ? 0xffffu : 0xffffffffu;
  return (a & mask) == (b & mask);
}

// A block holding one container; freed unless released to the application.
class NewContainer {
 public:
  // The callers lock the block and answer TWCC_LOWMEMORY when no data comes back.
  NewContainer(Memory& memory, std::size_t size)
      : memory_(memory), handle_(memory.Allocate(static_cast<std::uint32_t>(size))) {}
  ~NewContainer() {
    if (handle_) memory_.Free(handle_);
  }
  NewContainer(const NewContainer&) = delete;
  NewContainer& operator=(const NewContainer&) = delete;
  TW_HANDLE Get() const { return handle_; }
  // After a release the destructor frees nothing, and the handle belongs to whoever receives it,
  // here cap.hContainer.
  TW_HANDLE Release() {
    TW_HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  Memory& memory_;
  TW_HANDLE handle_;
};

}  // namespace

std::uint32_t Fix32Bits(double value) {
  // Rounds to the nearest 1/65536. For 1270.0, scaled is 83230720, which gives Whole 1270 and Frac
  // 0. For 0.5, scaled is 32768, which gives Whole 0 and Frac 32768.
  const auto scaled = static_cast<std::int32_t>(std::lround(value * 65536.0));
  TW_FIX32 f;
  f.Whole = static_cast<TW_INT16>(scaled >> 16);
  f.Frac = static_cast<TW_UINT16>(scaled & 0xffff);
  std::uint32_t bits = 0;
  static_assert(sizeof f == sizeof bits);
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

double Fix32Value(std::uint32_t bits) {
  TW_FIX32 f;
  std::memcpy(&f, &bits, sizeof f);
  // Adds the signed whole part to the fraction, so the bits from Fix32Bits(0.5) come back as 0.5.
  return f.Whole + f.Frac / 65536.0;
}

const std::vector<TW_UINT16>& Capabilities::Supported() {
  // Built once, on the first call, from the table in table order.
  static const std::vector<TW_UINT16> caps = [] {
    std::vector<TW_UINT16> v;
    for (const Descriptor& d : kDescriptors) v.push_back(d.Cap);
    return v;
  }();
  return caps;
}

Capabilities::Capabilities(int bitDepth) {
  // A bit depth of 8 stays 8. Any other setting, 12 or 16, becomes 16, matching the only two
  // values ICAP_BITDEPTH allows.
  const std::uint32_t bits = bitDepth == 8 ? 8 : 16;
  // Each entry starts with its default equal to its current value. For CAP_XFERCOUNT, the value
  // 0xffff reads as the INT16 -1.
  values_ = {
      {CAP_XFERCOUNT, 0xffff, 0xffff},  // -1
      {CAP_INDICATORS, 1, 1},
      {ICAP_XFERMECH, TWSX_NATIVE, TWSX_NATIVE},
      {ICAP_PIXELTYPE, TWPT_GRAY, TWPT_GRAY},
      {ICAP_BITDEPTH, bits, bits},
      {ICAP_COMPRESSION, TWCP_NONE, TWCP_NONE},
      {ICAP_UNITS, TWUN_INCHES, TWUN_INCHES},
      {ICAP_IMAGEFILEFORMAT, TWFF_TIFF, TWFF_TIFF},
      {ICAP_PIXELFLAVOR, TWPF_CHOCOLATE, TWPF_CHOCOLATE},
      {ICAP_PLANARCHUNKY, TWPC_CHUNKY, TWPC_CHUNKY},
  };
}

Capabilities::Value* Capabilities::Find(TW_UINT16 cap) {
  for (Value& v : values_)
    if (v.Cap == cap) return &v;
  return nullptr;
}

std::uint32_t Capabilities::Current(TW_UINT16 cap) const {
  for (const Value& v : values_)
    if (v.Cap == cap) return v.Current;
  // Gives 0 for a capability with no stored value.
  return 0;
}

namespace {

// The values a capability can take now (in list order), its current and its default one.
struct Choices {
  std::vector<std::uint32_t> Allowed;
  std::uint32_t Current = 0;
  std::uint32_t Default = 0;
};

}  // namespace

Outcome Capabilities::Handle(TW_UINT16 msg, TW_CAPABILITY& cap, Memory& memory, bool negotiable,
                             const DeviceFacts& device) {
  // Resets every stored value at once, and only while negotiable.
  if (msg == MSG_RESETALL) {
    if (!negotiable) return Failure(TWCC_SEQERROR);
    for (Value& v : values_) v.Current = v.Default;
    return {};
  }
  const bool known = msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT || msg == MSG_SET ||
                     msg == MSG_RESET || msg == MSG_QUERYSUPPORT;
  // The help, label and constraint messages are known but not offered, so they get
  // TWCC_CAPBADOPERATION; anything else gets TWCC_BADPROTOCOL.
  if (!known)
    return Failure(msg == MSG_GETHELP || msg == MSG_GETLABEL || msg == MSG_GETLABELENUM || msg == MSG_SETCONSTRAINT
                       ? TWCC_CAPBADOPERATION
                       : TWCC_BADPROTOCOL);
  const Descriptor* d = DescriptorOf(cap.Cap);
  if (!d) return Failure(TWCC_CAPUNSUPPORTED);

  Choices c;
  Value* stored = Find(cap.Cap);
  // For stored capabilities, the current and default values set here are replaced just below by
  // the stored pair; the others keep the values computed here.
  switch (cap.Cap) {
    case CAP_SUPPORTEDCAPS:
      for (TW_UINT16 id : Supported()) c.Allowed.push_back(id);
      break;
    case CAP_UICONTROLLABLE:
      c.Allowed = {1};
      c.Current = c.Default = 1;
      break;
    case CAP_DEVICEONLINE:
      c.Current = c.Default = device.Online ? 1 : 0;
      c.Allowed = {c.Current};
      break;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
      // The current value follows the chosen units, while the default is always given in inches.
      c.Current = ResolutionBits(Units());
      c.Default = ResolutionBits(TWUN_INCHES);
      c.Allowed = {c.Current};
      break;
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT:
      c.Current = PhysicalBits(cap.Cap == ICAP_PHYSICALWIDTH ? device.ImageWidth : device.ImageHeight, Units());
      c.Default = PhysicalBits(cap.Cap == ICAP_PHYSICALWIDTH ? device.ImageWidth : device.ImageHeight, TWUN_INCHES);
      c.Allowed = {c.Current};
      break;
    case CAP_INDICATORS: c.Allowed = {1, 0}; break;
    case ICAP_XFERMECH: c.Allowed = {TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE}; break;
    case ICAP_PIXELTYPE: c.Allowed = {TWPT_GRAY}; break;
    case ICAP_BITDEPTH: c.Allowed = {8, 16}; break;
    case ICAP_COMPRESSION: c.Allowed = {TWCP_NONE}; break;
    case ICAP_UNITS: c.Allowed = {TWUN_INCHES, TWUN_CENTIMETERS}; break;
    case ICAP_IMAGEFILEFORMAT: c.Allowed = {TWFF_TIFF, TWFF_BMP}; break;
    case ICAP_PIXELFLAVOR: c.Allowed = {TWPF_CHOCOLATE}; break;
    case ICAP_PLANARCHUNKY: c.Allowed = {TWPC_CHUNKY}; break;
    default: break;  // CAP_XFERCOUNT: -1 or 1 to 32767
  }
  if (stored) {
    c.Current = stored->Current;
    c.Default = stored->Default;
  }

  // For CAP_XFERCOUNT only the low 16 bits count, read as signed: 0xffff (-1) and 32767 pass,
  // while 0 and 0x8000 (-32768) are refused.
  const auto allowed = [&](std::uint32_t v) {
    if (cap.Cap == CAP_XFERCOUNT) {
      const auto n = static_cast<std::int16_t>(v & 0xffff);
      return n == -1 || n >= 1;
    }
    return std::any_of(c.Allowed.begin(), c.Allowed.end(),
                       [&](std::uint32_t a) { return SameValue(d->ItemType, a, v); });
  };

  // Answers with a new container, which the application frees.
  const auto answerOneValue = [&](TW_UINT16 type, std::uint32_t v) -> Outcome {
    NewContainer block(memory, sizeof(TW_ONEVALUE));
    LockedBlock locked(memory, block.Get());
    if (!locked.Data()) return Failure(TWCC_LOWMEMORY);
    TW_ONEVALUE one{};
    one.ItemType = type;
    WriteItem(reinterpret_cast<std::uint8_t*>(&one.Item), type, v);
    std::memcpy(locked.Data(), &one, sizeof one);
    cap.ConType = TWON_ONEVALUE;
    cap.hContainer = block.Release();
    return {};
  };

  switch (msg) {
    case MSG_QUERYSUPPORT: {
      // Answers with a bit mask of the operations the application may use on this capability.
      std::uint32_t ops = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT;
      if (d->Settable) ops |= TWQC_SET | TWQC_RESET;
      return answerOneValue(TWTY_INT32, ops);
    }
    case MSG_GETCURRENT:
      // An array has no current or default value: leaving the switch reaches the MSG_GET-only
      // check, which answers TWCC_CAPBADOPERATION.
      if (d->Container == TWON_ARRAY) break;
      return answerOneValue(d->ItemType, c.Current);
    case MSG_GETDEFAULT:
      if (d->Container == TWON_ARRAY) break;
      return answerOneValue(d->ItemType, c.Default);
    case MSG_GET:
      if (d->Container == TWON_ONEVALUE) return answerOneValue(d->ItemType, c.Current);
      break;
    case MSG_RESET:
      if (!d->Settable) return Failure(TWCC_CAPBADOPERATION);
      if (!negotiable) return Failure(TWCC_SEQERROR);
      if (stored) stored->Current = stored->Default;
      // The answer carries the value the capability now has, which is its default.
      return answerOneValue(d->ItemType, stored ? stored->Current : c.Default);
    case MSG_SET: {
      if (!d->Settable) return Failure(TWCC_CAPBADOPERATION);
      if (!negotiable) return Failure(TWCC_SEQERROR);
      LockedBlock in(memory, cap.hContainer);
      const auto* bytes = static_cast<const std::uint8_t*>(in.Data());
      // A null handle, or one that cannot be locked, is refused before any byte is read.
      if (!bytes) return Failure(TWCC_BADVALUE);
      std::uint32_t wanted = 0;
      if (cap.ConType == TWON_ONEVALUE) {
        // The block's real size must cover a whole TW_ONEVALUE before it is copied.
        if (in.Size() < sizeof(TW_ONEVALUE)) return Failure(TWCC_BADVALUE);
        TW_ONEVALUE one;
        std::memcpy(&one, bytes, sizeof one);
        // The item type must match the table exactly; a UINT16 sent for a FIX32 capability is
        // refused.
        if (one.ItemType != d->ItemType) return Failure(TWCC_BADVALUE);
        wanted = ReadItem(reinterpret_cast<const std::uint8_t*>(&one.Item), d->ItemType);
      } else if (cap.ConType == TWON_ENUMERATION) {
        // The application's current choice of its list is taken.
        constexpr std::size_t header = offsetof(TW_ENUMERATION, ItemList);
        if (in.Size() < header) return Failure(TWCC_BADVALUE);
        TW_ENUMERATION e;
        std::memcpy(&e, bytes, header);
        const std::size_t itemSize = ItemSize(d->ItemType);
        // The count must fit the block: if the block has room for three UINT16 items after the
        // header, NumItems may be at most 3, and CurrentIndex must be below NumItems.
        if (e.ItemType != d->ItemType || e.NumItems == 0 || e.NumItems > (in.Size() - header) / itemSize ||
            e.CurrentIndex >= e.NumItems)
          return Failure(TWCC_BADVALUE);
        // Only the item at the application's current index is read; the rest of its list is
        // ignored.
        wanted = ReadItem(bytes + header + std::size_t{e.CurrentIndex} * itemSize, d->ItemType);
      } else {
        return Failure(TWCC_BADVALUE);
      }
      // A value is refused before anything is stored, so a refused set leaves the current value as
      // it was.
      if (!allowed(wanted)) return Failure(TWCC_BADVALUE);
      // X and Y resolution are settable but have no stored value, so a set that passes the check
      // keeps nothing, and later answers are still computed from the units.
      if (stored) stored->Current = wanted;
      return {};
    }
    default: break;
  }

  // MSG_GET of an enumeration, or of the list of capabilities.
  const std::size_t itemSize = ItemSize(d->ItemType);
  const std::size_t header =
      d->Container == TWON_ARRAY ? offsetof(TW_ARRAY, ItemList) : offsetof(TW_ENUMERATION, ItemList);
  if (msg != MSG_GET) return Failure(TWCC_CAPBADOPERATION);
  // For CAP_SUPPORTEDCAPS, the 17 UINT16 items need 34 bytes after the header.
  NewContainer block(memory, header + itemSize * c.Allowed.size());
  LockedBlock locked(memory, block.Get());
  auto* out = static_cast<std::uint8_t*>(locked.Data());
  if (!out) return Failure(TWCC_LOWMEMORY);
  // The items go in first; the header is then copied over only the first header bytes, so the
  // items are not overwritten.
  for (std::size_t i = 0; i < c.Allowed.size(); ++i) WriteItem(out + header + i * itemSize, d->ItemType, c.Allowed[i]);
  const auto count = static_cast<TW_UINT32>(c.Allowed.size());
  if (d->Container == TWON_ARRAY) {
    TW_ARRAY a{};
    a.ItemType = d->ItemType;
    a.NumItems = count;
    std::memcpy(out, &a, header);
  } else {
    TW_ENUMERATION e{};
    e.ItemType = d->ItemType;
    e.NumItems = count;
    const auto indexOf = [&](std::uint32_t v) {
      for (std::size_t i = 0; i < c.Allowed.size(); ++i)
        if (SameValue(d->ItemType, c.Allowed[i], v)) return static_cast<TW_UINT32>(i);
      // A value that is not in the list points at index 0.
      return TW_UINT32{0};
    };
    e.CurrentIndex = indexOf(c.Current);
    // Worked example: a 16-bit current value in the list {8, 16} gives CurrentIndex 1, and an
    // 8-bit default gives DefaultIndex 0.
    e.DefaultIndex = indexOf(c.Default);
    std::memcpy(out, &e, header);
  }
  cap.ConType = d->Container;
  cap.hContainer = block.Release();
  return {};
}

}  // namespace qx::twain
