// The capability table: what each capability answers, which values it takes and which it
// refuses, and containers from an application that cannot be trusted.
#include "twain/capabilities.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/twain/fake_memory.h"

namespace qx::twain {
namespace {

using testing::FakeMemory;

// The sensor facts that every call passes to Handle. The width and height come back as a physical
// size at 1270 per inch, so 1004 gives 1004 / 1270 ≈ 0.79 inch.
const DeviceFacts kSmallSensor{true, 1004, 1494};

// What Ask decodes from the container Handle returns. When the call fails or gives no container,
// only the two codes are set and everything else stays zero.
struct Answer {
  TW_UINT16 ReturnCode;
  TW_UINT16 Condition;
  TW_UINT16 ConType = 0;
  TW_UINT16 ItemType = 0;
  std::uint32_t Value = 0;         // a one-value's item, an enumeration's current item
  std::uint32_t Items = 0;         // of an enumeration or array
  std::uint32_t DefaultValue = 0;  // an enumeration's default item
};

class CapabilitiesTest : public ::testing::Test {
 protected:
  // Asks with a DONTCARE capability and no handle, then unpacks the container that Handle
  // allocated through memory, reading the item type from its first two bytes.
  Answer Ask(TW_UINT16 msg, TW_UINT16 id, bool negotiable = true) {
    TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
    const Outcome o = caps.Handle(msg, cap, memory, negotiable, kSmallSensor);
    Answer a{o.ReturnCode, o.Condition};
    if (o.ReturnCode != TWRC_SUCCESS || !cap.hContainer) return a;
    const auto* bytes = static_cast<const std::uint8_t*>(memory.Lock(cap.hContainer));
    a.ConType = cap.ConType;
    std::memcpy(&a.ItemType, bytes, 2);
    const auto item = [&](std::size_t offset) {
      std::uint32_t v = 0;
      // FIX32 and INT32 items take four bytes, and every other type (BOOL, INT16, UINT16) takes
      // two, read into the low bytes of v.
      std::memcpy(&v, bytes + offset, a.ItemType == TWTY_FIX32 || a.ItemType == TWTY_INT32 ? 4 : 2);
      return v;
    };
    if (cap.ConType == TWON_ONEVALUE) {
      a.Value = item(offsetof(TW_ONEVALUE, Item));
    } else if (cap.ConType == TWON_ENUMERATION) {
      TW_ENUMERATION e;
      // Only the header up to ItemList is copied, so the struct copy never reads items beyond what
      // the block holds.
      std::memcpy(&e, bytes, offsetof(TW_ENUMERATION, ItemList));
      // The enumeration stride is four bytes for FIX32 and two otherwise, so index 1 of a UINT16
      // list sits at the header plus 2.
      const std::size_t size = a.ItemType == TWTY_FIX32 ? 4 : 2;
      a.Items = e.NumItems;
      a.Value = item(offsetof(TW_ENUMERATION, ItemList) + e.CurrentIndex * size);
      a.DefaultValue = item(offsetof(TW_ENUMERATION, ItemList) + e.DefaultIndex * size);
    } else if (cap.ConType == TWON_ARRAY) {
      TW_ARRAY arr;
      std::memcpy(&arr, bytes, offsetof(TW_ARRAY, ItemList));
      a.Items = arr.NumItems;
    }
    // Each container is freed here, which is what lets the final Blocks() check prove that Handle
    // leaves nothing allocated.
    memory.Free(cap.hContainer);
    return a;
  }

  // SET with one value in a container of `size` bytes (the real size unless told).
  Outcome Set(TW_UINT16 id, TW_UINT16 type, std::uint32_t value, bool negotiable = true,
              std::size_t size = sizeof(TW_ONEVALUE)) {
    // Hold copies only the first `size` bytes, so a smaller size gives a one-value cut short. The
    // block is freed as soon as Handle returns.
    TW_ONEVALUE one{};
    one.ItemType = type;
    one.Item = value;
    TW_CAPABILITY cap{id, TWON_ONEVALUE, memory.Hold(one, size)};
    const Outcome o = caps.Handle(MSG_SET, cap, memory, negotiable, kSmallSensor);
    memory.Free(cap.hContainer);
    return o;
  }

  FakeMemory memory;
  // Built with 12, yet the table answers a bit depth of 16 with two items, and a SET of 12 is
  // refused.
  Capabilities caps{12};
};

// 1270 per inch is the same resolution as 500 per centimetre, since 1270 / 2.54 = 500.
const std::uint32_t kInch1270 = Fix32Bits(1270);
const std::uint32_t kCm500 = Fix32Bits(500);
// INT16 -1 as its two bytes read back, the current transfer count.
constexpr std::uint32_t kMinusOne = 0xffff;

// Current is also what GETCURRENT and GETDEFAULT must give, because a fresh table holds its
// defaults.
struct GetCase {
  TW_UINT16 Cap;
  TW_UINT16 ConType;
  TW_UINT16 ItemType;
  std::uint32_t Current;
  std::uint32_t Items;  // of the enumeration (0 for a one-value)
  bool Settable;
};

TEST_F(CapabilitiesTest, EachCapabilityAnswersGetCurrentDefaultAndQuerySupport) {
  const GetCase cases[] = {
      {CAP_XFERCOUNT, TWON_ONEVALUE, TWTY_INT16, kMinusOne, 0, true},
      {CAP_UICONTROLLABLE, TWON_ONEVALUE, TWTY_BOOL, 1, 0, false},
      {CAP_DEVICEONLINE, TWON_ONEVALUE, TWTY_BOOL, 1, 0, false},
      {CAP_INDICATORS, TWON_ONEVALUE, TWTY_BOOL, 1, 0, true},
      {ICAP_XFERMECH, TWON_ENUMERATION, TWTY_UINT16, TWSX_NATIVE, 3, true},
      {ICAP_PIXELTYPE, TWON_ENUMERATION, TWTY_UINT16, TWPT_GRAY, 1, true},
      {ICAP_BITDEPTH, TWON_ENUMERATION, TWTY_UINT16, 16, 2, true},  // the settings' 12 bits
      {ICAP_COMPRESSION, TWON_ENUMERATION, TWTY_UINT16, TWCP_NONE, 1, true},
      {ICAP_UNITS, TWON_ENUMERATION, TWTY_UINT16, TWUN_INCHES, 2, true},
      {ICAP_XRESOLUTION, TWON_ENUMERATION, TWTY_FIX32, kInch1270, 1, true},
      {ICAP_YRESOLUTION, TWON_ENUMERATION, TWTY_FIX32, kInch1270, 1, true},
      {ICAP_PHYSICALWIDTH, TWON_ONEVALUE, TWTY_FIX32, Fix32Bits(1004.0 / 1270), 0, false},
      {ICAP_PHYSICALHEIGHT, TWON_ONEVALUE, TWTY_FIX32, Fix32Bits(1494.0 / 1270), 0, false},
      {ICAP_IMAGEFILEFORMAT, TWON_ENUMERATION, TWTY_UINT16, TWFF_TIFF, 2, true},
      {ICAP_PIXELFLAVOR, TWON_ENUMERATION, TWTY_UINT16, TWPF_CHOCOLATE, 1, true},
      {ICAP_PLANARCHUNKY, TWON_ENUMERATION, TWTY_UINT16, TWPC_CHUNKY, 1, true},
  };
  // Each capability is read four ways. QUERYSUPPORT must be an INT32 of flags with every read flag
  // set, and SET or RESET set only when the capability is settable.
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.Cap);
    const Answer get = Ask(MSG_GET, c.Cap);
    ASSERT_EQ(get.ReturnCode, TWRC_SUCCESS);
    EXPECT_EQ(get.ConType, c.ConType);
    EXPECT_EQ(get.ItemType, c.ItemType);
    EXPECT_EQ(get.Value, c.Current);
    EXPECT_EQ(get.Items, c.Items);
    for (TW_UINT16 msg : {MSG_GETCURRENT, MSG_GETDEFAULT}) {
      const Answer one = Ask(msg, c.Cap);
      EXPECT_EQ(one.ConType, TWON_ONEVALUE);
      EXPECT_EQ(one.ItemType, c.ItemType);
      EXPECT_EQ(one.Value, c.Current);
    }
    const Answer support = Ask(MSG_QUERYSUPPORT, c.Cap);
    EXPECT_EQ(support.ItemType, TWTY_INT32);
    EXPECT_EQ((support.Value & (TWQC_SET | TWQC_RESET)) != 0, c.Settable);
    EXPECT_EQ(support.Value & (TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT),
              std::uint32_t{TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT});
  }
  // Every container handed out was freed by Ask, so none was left over by Handle either.
  EXPECT_EQ(memory.Blocks(), 0u);
}

TEST_F(CapabilitiesTest, SupportedCapsListsEveryCapabilityAsAnArray) {
  const Answer a = Ask(MSG_GET, CAP_SUPPORTEDCAPS);
  EXPECT_EQ(a.ConType, TWON_ARRAY);
  EXPECT_EQ(a.ItemType, TWTY_UINT16);
  EXPECT_EQ(a.Items, Capabilities::Supported().size());
  // 17 equals the sixteen capabilities of the GET table plus CAP_SUPPORTEDCAPS itself.
  EXPECT_EQ(Capabilities::Supported().size(), 17u);
}

struct SetCase {
  TW_UINT16 Cap;
  TW_UINT16 ItemType;
  std::uint32_t Value;
  // The expected return code follows from this: success only with TWCC_SUCCESS, failure otherwise.
  TW_UINT16 Condition;  // TWCC_SUCCESS: taken
};

TEST_F(CapabilitiesTest, SetTakesTheValuesOfTheTableAndRefusesTheRestLeavingTheValue) {
  const SetCase cases[] = {
      {CAP_XFERCOUNT, TWTY_INT16, 1, TWCC_SUCCESS},
      {CAP_XFERCOUNT, TWTY_INT16, 0, TWCC_BADVALUE},
      {CAP_XFERCOUNT, TWTY_INT16, 0xfffe, TWCC_BADVALUE},  // -2
      {CAP_INDICATORS, TWTY_BOOL, 0, TWCC_SUCCESS},
      {ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY, TWCC_SUCCESS},
      {ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE, TWCC_SUCCESS},
      {ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMFILE, TWCC_BADVALUE},
      {ICAP_XFERMECH, TWTY_UINT32, TWSX_MEMORY, TWCC_BADVALUE},  // the wrong item type
      {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB, TWCC_BADVALUE},
      {ICAP_BITDEPTH, TWTY_UINT16, 8, TWCC_SUCCESS},
      {ICAP_BITDEPTH, TWTY_UINT16, 12, TWCC_BADVALUE},
      {ICAP_COMPRESSION, TWTY_UINT16, TWCP_JPEG, TWCC_BADVALUE},
      {ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS, TWCC_SUCCESS},
      {ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS, TWCC_BADVALUE},
      {ICAP_XRESOLUTION, TWTY_FIX32, kInch1270, TWCC_SUCCESS},
      {ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits(600), TWCC_BADVALUE},
      {ICAP_YRESOLUTION, TWTY_FIX32, Fix32Bits(300), TWCC_BADVALUE},
      {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_BMP, TWCC_SUCCESS},
      {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_JFIF, TWCC_BADVALUE},
      {ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_VANILLA, TWCC_BADVALUE},
      {ICAP_PLANARCHUNKY, TWTY_UINT16, TWPC_PLANAR, TWCC_BADVALUE},
      {CAP_UICONTROLLABLE, TWTY_BOOL, 0, TWCC_CAPBADOPERATION},
      {CAP_DEVICEONLINE, TWTY_BOOL, 0, TWCC_CAPBADOPERATION},
      {ICAP_PHYSICALWIDTH, TWTY_FIX32, Fix32Bits(1), TWCC_CAPBADOPERATION},
      {CAP_SUPPORTEDCAPS, TWTY_UINT16, 0, TWCC_CAPBADOPERATION},
      {ICAP_BRIGHTNESS, TWTY_FIX32, 0, TWCC_CAPUNSUPPORTED},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Cap << " = " << c.Value);
    // Each case starts from a fresh table, so an earlier accepted SET cannot shift `before`.
    Capabilities fresh{12};
    caps = fresh;
    const std::uint32_t before = Ask(MSG_GETCURRENT, c.Cap).Value;
    const Outcome o = Set(c.Cap, c.ItemType, c.Value);
    EXPECT_EQ(o.Condition, c.Condition);
    EXPECT_EQ(o.ReturnCode, c.Condition == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE);
    const std::uint32_t after = Ask(MSG_GETCURRENT, c.Cap).Value;
    if (c.Condition == TWCC_SUCCESS)
      EXPECT_EQ(after, c.Cap == ICAP_UNITS ? c.Value : (c.ItemType == TWTY_FIX32 ? c.Value : c.Value & 0xffff));
    else
      EXPECT_EQ(after, before);
    if (c.Condition == TWCC_SUCCESS && c.Cap != ICAP_XRESOLUTION) {
      // RESET gives the default back.
      const Answer reset = Ask(MSG_RESET, c.Cap);
      EXPECT_EQ(reset.ReturnCode, TWRC_SUCCESS);
      // The RESET answer is itself a container holding the restored current value.
      EXPECT_EQ(reset.Value, before);
      EXPECT_EQ(Ask(MSG_GETCURRENT, c.Cap).Value, before);
    }
  }
}

// Passing false for negotiable stands for the states where values are locked: SET and RESET give
// SEQERROR and leave the transfer mechanism native, while GET still succeeds.
TEST_F(CapabilitiesTest, ValuesChangeOnlyWhileTheSourceIsOpenAndNotEnabled) {
  EXPECT_EQ(Set(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY, false).Condition, TWCC_SEQERROR);
  EXPECT_EQ(Ask(MSG_RESET, ICAP_XFERMECH, false).Condition, TWCC_SEQERROR);
  EXPECT_EQ(caps.XferMech(), TWSX_NATIVE);
  // Reading is allowed in every open state.
  EXPECT_EQ(Ask(MSG_GET, ICAP_XFERMECH, false).ReturnCode, TWRC_SUCCESS);

  ASSERT_EQ(Set(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY).Condition, TWCC_SUCCESS);
  ASSERT_EQ(Set(ICAP_BITDEPTH, TWTY_UINT16, 8).Condition, TWCC_SUCCESS);
  // RESETALL goes through a CAP_SUPPORTEDCAPS capability. Once allowed, it restores both changed
  // values, native transfer and 16 bits.
  TW_CAPABILITY all{CAP_SUPPORTEDCAPS, TWON_DONTCARE16, nullptr};
  EXPECT_EQ(caps.Handle(MSG_RESETALL, all, memory, false, kSmallSensor).Condition, TWCC_SEQERROR);
  EXPECT_EQ(caps.XferMech(), TWSX_MEMORY);
  EXPECT_EQ(caps.Handle(MSG_RESETALL, all, memory, true, kSmallSensor).ReturnCode, TWRC_SUCCESS);
  EXPECT_EQ(caps.XferMech(), TWSX_NATIVE);
  EXPECT_EQ(caps.BitDepth(), 16);
}

TEST_F(CapabilitiesTest, ResolutionAndPhysicalSizeFollowTheUnits) {
  ASSERT_EQ(Set(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS).Condition, TWCC_SUCCESS);
  EXPECT_EQ(Ask(MSG_GETCURRENT, ICAP_XRESOLUTION).Value, kCm500);
  // In centimetres the resolution reads 500, so the width is 1004 / 500 = 2.008 cm, which is 1004
  // × 0.002.
  EXPECT_NEAR(Fix32Value(Ask(MSG_GETCURRENT, ICAP_PHYSICALWIDTH).Value), 1004 * 0.002, 0.001);
  EXPECT_NEAR(Fix32Value(Ask(MSG_GETCURRENT, ICAP_PHYSICALHEIGHT).Value), 1494 * 0.002, 0.001);
  // The single allowed resolution is expressed in the current units, so 1270 is now refused.
  EXPECT_EQ(Set(ICAP_XRESOLUTION, TWTY_FIX32, kInch1270).Condition, TWCC_BADVALUE);
  EXPECT_EQ(Set(ICAP_XRESOLUTION, TWTY_FIX32, kCm500).Condition, TWCC_SUCCESS);
}

TEST_F(CapabilitiesTest, NativeTransfersAreEightBitsWhateverTheBitDepth) {
  EXPECT_EQ(caps.BitDepth(), 16);
  // Native transfers report 8 bits while the bit depth stays 16; a memory transfer reports the
  // full 16.
  EXPECT_EQ(caps.TransferBits(), 8);
  ASSERT_EQ(Set(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY).Condition, TWCC_SUCCESS);
  EXPECT_EQ(caps.TransferBits(), 16);
}

// An enumeration as an application would send it: header, then three 16-bit values, packed as
// the protocol packs its structures.
#pragma pack(push, 2)
struct Enum16 {
  // Packed to two bytes, the header is 2 + 4 + 4 + 4 = 14 bytes and the whole struct 20.
  TW_UINT16 ItemType = TWTY_UINT16;
  TW_UINT32 NumItems = 0;
  TW_UINT32 CurrentIndex = 0;
  TW_UINT32 DefaultIndex = 0;
  TW_UINT16 Items[3] = {};
};
#pragma pack(pop)
// Handle reads items from ItemList's offset, so Items[0] must start exactly there.
static_assert(offsetof(Enum16, Items) == offsetof(TW_ENUMERATION, ItemList));

TEST_F(CapabilitiesTest, AnEnumerationSetsItsCurrentItem) {
  Enum16 e;
  e.NumItems = 3;
  // Index 2 picks Items[2], so the mechanism becomes file transfer.
  e.CurrentIndex = 2;
  e.Items[0] = TWSX_NATIVE;
  e.Items[1] = TWSX_MEMORY;
  e.Items[2] = TWSX_FILE;
  TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ENUMERATION, memory.Hold(e)};
  EXPECT_EQ(caps.Handle(MSG_SET, cap, memory, true, kSmallSensor).ReturnCode, TWRC_SUCCESS);
  EXPECT_EQ(caps.XferMech(), TWSX_FILE);
}

TEST_F(CapabilitiesTest, HostileContainersAreRefusedAndChangeNothing) {
  struct Case {
    const char* What;
    TW_UINT16 ConType;
    std::uint32_t NumItems;
    std::uint32_t CurrentIndex;
    std::size_t BlockSize;  // bytes the application really allocated
    bool NullHandle;
  };
  // Fourteen bytes, so header + 6 holds exactly the three 16-bit items.
  constexpr std::size_t header = offsetof(TW_ENUMERATION, ItemList);
  // A million items need 2,000,000 bytes against the 20 given. 0x80000001 items at two bytes is
  // 0x100000002, which wraps to 2 in 32 bits and would seem to fit. Index 3 of 3 is one past the
  // end.
  const Case cases[] = {
      {"no handle", TWON_ONEVALUE, 0, 0, 0, true},
      {"a one-value cut short", TWON_ONEVALUE, 0, 0, 4, false},
      {"an empty block", TWON_ONEVALUE, 0, 0, 0, false},
      {"more items than the block holds", TWON_ENUMERATION, 1000000, 0, header + 6, false},
      {"an item count that wraps the size", TWON_ENUMERATION, 0x80000001u, 0, header + 6, false},
      {"a current index beyond the items", TWON_ENUMERATION, 3, 3, header + 6, false},
      {"no items", TWON_ENUMERATION, 0, 0, header + 6, false},
      {"an enumeration header cut short", TWON_ENUMERATION, 3, 0, header - 1, false},
      {"a range", TWON_RANGE, 0, 0, sizeof(TW_RANGE), false},
      {"an unknown container", 99, 0, 0, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TW_HANDLE h = nullptr;
    if (!c.NullHandle) {
      if (c.ConType == TWON_ENUMERATION) {
        Enum16 e;
        e.NumItems = c.NumItems;
        e.CurrentIndex = c.CurrentIndex;
        e.Items[0] = e.Items[1] = e.Items[2] = TWSX_MEMORY;
        // With BlockSize below sizeof(Enum16), only that many bytes are copied, giving a cut-short
        // header.
        h = memory.Hold(e, c.BlockSize);
      } else {
        // The content itself is a valid value, so any refusal comes from the container's shape
        // alone.
        TW_ONEVALUE one{TWTY_UINT16, TWSX_MEMORY};
        h = memory.Hold(one, c.BlockSize);
      }
    }
    TW_CAPABILITY cap{ICAP_XFERMECH, c.ConType, h};
    const Outcome o = caps.Handle(MSG_SET, cap, memory, true, kSmallSensor);
    EXPECT_EQ(o.ReturnCode, TWRC_FAILURE);
    EXPECT_EQ(o.Condition, TWCC_BADVALUE);
    // A refused container leaves the mechanism at its native default.
    EXPECT_EQ(caps.XferMech(), TWSX_NATIVE);
    if (h) memory.Free(h);
  }
  // A handle the application never allocated.
  int stranger = 0;
  // FakeMemory locks this unknown handle to nullptr and sizes it 0.
  TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ONEVALUE, &stranger};
  EXPECT_EQ(caps.Handle(MSG_SET, cap, memory, true, kSmallSensor).Condition, TWCC_BADVALUE);
}

TEST_F(CapabilitiesTest, UnknownMessagesAreProtocolErrors) {
  TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ONEVALUE, nullptr};
  // ENABLEDS is no capability message at all, while GETHELP is one this table refuses.
  EXPECT_EQ(caps.Handle(MSG_ENABLEDS, cap, memory, true, kSmallSensor).Condition, TWCC_BADPROTOCOL);
  EXPECT_EQ(caps.Handle(MSG_GETHELP, cap, memory, true, kSmallSensor).Condition, TWCC_CAPBADOPERATION);
}

}  // namespace
}  // namespace qx::twain
