// The image hand-over over the recording port: the numbering, both record kinds in memory and
// file form, and every failure with its message and with nothing left allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "plugin/protocol/clsPlugin.h"
#include "plugin/protocol/hand_over_source.h"
#include "tests/protocol/fake_port.h"

namespace qx {
namespace {

using testing::FakePort;

constexpr WindowHandle kPlugin = 0x100;
constexpr WindowHandle kHost = 0x200;
constexpr std::uint32_t kRegistered = 0xC123;

// An image control whose "file image" is `Bytes` bytes counting up from 0, written behind the
// room the hand-over asks for.
class FakeControl : public HandOverImage {
 public:
  // Allocates image blocks from the port, so LiveBlocks and Allocations count them too.
  explicit FakeControl(FakePort& port) : port_(port) {}
  bool Bitmap = true;
  std::int32_t W = 100, H = 50, Bits = 8;
  std::uint32_t Bytes = 1000;
  std::int32_t SaveResult = 0, InfoResult = 0;
  int SavedAt = 0;

  bool HasBitmap() const override { return Bitmap; }
  std::int32_t Width() const override { return W; }
  std::int32_t Height() const override { return H; }
  std::int32_t BitsPerPixel() const override { return Bits; }
  std::uint32_t Offset = 0;  // the room asked for last
  std::int32_t SaveToMemory(std::int32_t format, std::int32_t bits, std::int32_t quality, std::uint32_t offset,
                            std::unique_ptr<PayloadBlock>& block, std::uint32_t& size) override {
    // Each save must ask for TIFF at the bitmap's own depth, with quality -1.
    EXPECT_EQ(format, kFileFormatTiff);
    EXPECT_EQ(bits, Bits);  // the bitmap's own depth
    EXPECT_EQ(quality, -1);
    ++SavedAt;
    Offset = offset;
    // A nonzero SaveResult is returned before any block is made.
    if (SaveResult != 0) return SaveResult;
    block = port_.AllocateBlock(offset + Bytes);
    // Returns nonzero (8) when the port gives no block.
    if (!block) return 8;
    for (std::uint32_t i = 0; i < offset; ++i) block->Data()[i] = 0xEE;  // whatever the block held
    // Data byte i holds i modulo 256, so byte 300 behind the header reads 44.
    for (std::uint32_t i = 0; i < Bytes; ++i) block->Data()[offset + i] = static_cast<std::uint8_t>(i);
    size = Bytes;
    return 0;
  }
  std::int32_t ReadMemoryInfo(PayloadBlock&, std::uint32_t offset, std::uint32_t size, std::int32_t& w,
                              std::int32_t& h) override {
    // Fails the test unless the info is read at the offset and size the save produced.
    EXPECT_EQ(offset, Offset);
    EXPECT_EQ(size, Bytes);
    w = W;
    h = H;
    return InfoResult;
  }

 private:
  FakePort& port_;
};

class HandOver : public ::testing::Test {
 protected:
  FakePort port;
  std::unique_ptr<clsPlugin> plugin;
  FakeControl control{port};

  void SetUp() override {
    plugin = std::make_unique<clsPlugin>(port, "QRT4400XPlugin", kRegistered);
    // These tests set no events object.
    plugin->Hook(kPlugin, false);
  }
  void Initialize() {
    std::uint32_t host = kHost;
    CopyDataView cd{cmd::InitializePlugin, 4, &host};
    // The same handshake as in the dispatcher tests: queued on arrival, handled when the signals
    // are replayed.
    ASSERT_EQ(plugin->WindowProc(kPlugin, kWmCopyData, kHost, 0, &cd), -1);
    while (port.PendingSignals > 0) {
      --port.PendingSignals;
      plugin->WindowProc(kPlugin, kRegistered, kPlugin, -1, nullptr);
    }
    // Kinds is cleared too, so it lists only the image sends.
    port.Sent.clear();
    port.Kinds.clear();
  }
  // Keeps only the image messages, leaving out status replies and other traffic.
  std::vector<testing::SentMessage> Images() const {
    std::vector<testing::SentMessage> out;
    for (const auto& m : port.Sent)
      if (m.Code == cmd::ImageCaptured || m.Code == cmd::ImageCapturedEx) out.push_back(m);
    return out;
  }
};

TEST_F(HandOver, ImagesAreNumberedFromOneAndCarryTheirDataBehindTheHeader) {
  Initialize();
  control.Bytes = 1000000;
  ImageCapturedRecord record;
  record.ImageID = 55;  // whatever the controller put there
  ASSERT_TRUE(plugin->SendLeadImage(record, control, false));
  // 312 is the ImageCaptured header size; the image is written behind it in the same block, so the
  // message is 312 + 1000000 = 1000312 bytes.
  EXPECT_EQ(control.Offset, 312u);
  ExImageCapturedRecord ex;
  ASSERT_TRUE(plugin->SendLeadImageEx(ex, control, false, "first text", "second"));
  // The extended header takes 2376 bytes, giving 1002376.
  EXPECT_EQ(control.Offset, 2376u);
  // The image travels once: each message is the one block the image was written into.
  EXPECT_EQ(port.Allocations, 2);

  const auto sent = Images();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Code, cmd::ImageCaptured);
  ASSERT_EQ(sent[0].Bytes.size(), 1000312u);
  const auto h = sent[0].As<ImageCapturedRecord>();
  EXPECT_EQ(h.cbSize, 1000312);
  // The plug-in numbers images from 1, whatever ImageID held on entry.
  EXPECT_EQ(h.ImageID, 1);
  EXPECT_EQ(h.Width, 100);
  EXPECT_EQ(h.Height, 50);
  // 0x8002 is the Kind of the memory form; the file-form test expects 2.
  EXPECT_EQ(h.Kind, 0x8002);
  EXPECT_EQ(h.DataSize, 1000000);
  EXPECT_EQ(sent[0].Bytes[312 + 300], static_cast<std::uint8_t>(300));
  EXPECT_EQ(record.ImageID, 1);  // the record is passed in and out

  EXPECT_EQ(sent[1].Code, cmd::ImageCapturedEx);
  ASSERT_EQ(sent[1].Bytes.size(), 1002376u);
  const auto e = sent[1].As<ExImageCapturedRecord>();
  EXPECT_EQ(e.Base.cbSize, 1002376);
  EXPECT_EQ(e.Base.ImageID, 2);
  EXPECT_EQ(ReadAnsiField(e.FirstText), "first text");
  EXPECT_EQ(ReadAnsiField(e.SecondText), "second");
  // The same million data bytes travel in both messages.
  EXPECT_EQ(std::memcmp(sent[1].Bytes.data() + 2376, sent[0].Bytes.data() + 312, 1000000), 0);
  EXPECT_EQ(sent[1].Bytes[2376 + 300], static_cast<std::uint8_t>(300));
  // The header's unused bytes are zero, not what the block held.
  EXPECT_EQ(std::count(sent[1].Bytes.begin() + 1352 + 10, sent[1].Bytes.begin() + 2376, 0xEE), 0);

  EXPECT_EQ(port.Kinds, (std::vector<SendKind>{SendKind::Image, SendKind::Image}));
  // One log entry, written for the second image only.
  EXPECT_EQ(port.Logged, (std::vector<std::string>{"Sent image 2, 1(512, 74, 4660)"}));
  EXPECT_EQ(port.LiveBlocks, 0);  // both blocks went with the send
  // Each send restores the value ShowWaitCursor returned, 77.
  EXPECT_EQ(port.RestoredCursors, (std::vector<std::uintptr_t>{77, 77}));
}

TEST_F(HandOver, EveryFailureEndsInItsMessageAndSendsNothing) {
  // Each case breaks one step and gives the expected dialog text and style: 1 for the first two
  // cases, 0 for the rest.
  const struct {
    const char* name;
    bool initialise;
    std::function<void(FakeControl&, FakePort&)> setup;
    std::string message;
    std::int32_t style;
  } cases[] = {
      {"not initialised", false, [](FakeControl&, FakePort&) {}, "<2100>\r\n<2110> clsPlugin.SendLeadImageEx()", 1},
      {"no bitmap", true, [](FakeControl& c, FakePort&) { c.Bitmap = false; },
       "<2120>\r\n<2110>clsPugin.SendLeadImageEx()", 1},
      {"no width", true, [](FakeControl& c, FakePort&) { c.W = 0; }, "<2130>\r\n<2110> clsPugin.SendLeadImageEx()", 0},
      {"conversion", true, [](FakeControl& c, FakePort&) { c.SaveResult = 11; },
       "<2140>\r\n<2110> clsPlugin.SendLeadImageEx()", 0},
      {"image block", true, [](FakeControl&, FakePort& p) { p.FailAllocation = true; },
       "<2140>\r\n<2110> clsPlugin.SendLeadImageEx()", 0},
      {"information", true, [](FakeControl& c, FakePort&) { c.InfoResult = 11; },
       "<2140>\r\n<2110> clsPlugin.SendLeadImageEx()", 0},
      {"host answers 0", true, [](FakeControl&, FakePort& p) { p.SendResult = 0; },
       "<2150>\r\n<2110> clsPlugin.SendLeadImageex()\r\nkept: C:\\data\\a.raw", 0},
  };
  for (const auto& c : cases) {
    // A fresh plug-in and control per case.
    plugin.reset();
    port = FakePort{};
    plugin = std::make_unique<clsPlugin>(port, "QRT4400XPlugin", kRegistered);
    plugin->Hook(kPlugin, false);
    // A new control per case, so one case's field changes do not carry into the next.
    FakeControl fresh(port);
    if (c.initialise) Initialize();
    c.setup(fresh, port);
    // Only the host-refusal case sets a note, and its dialog ends with that note.
    plugin->SetImageNote(c.name == std::string("host answers 0") ? "kept: C:\\data\\a.raw" : "");
    ExImageCapturedRecord record;
    EXPECT_FALSE(plugin->SendLeadImageEx(record, fresh, false, "", "")) << c.name;
    // Exactly one dialog per failure, captioned with the plug-in's name and marked annoying.
    ASSERT_EQ(port.Dialogs.size(), 1u) << c.name;
    EXPECT_EQ(port.Dialogs[0], c.message) << c.name;
    EXPECT_EQ(port.DialogDetails[0].Style, c.style) << c.name;
    EXPECT_EQ(port.DialogDetails[0].Caption, "QRT4400XPlugin") << c.name;
    EXPECT_TRUE(port.DialogDetails[0].Annoying) << c.name;
    // When the host answers 0 the image has already been sent, so only the other cases require
    // that nothing went out.
    if (c.name != std::string("host answers 0")) EXPECT_TRUE(Images().empty()) << c.name;
    // Even on failure every block is released and the cursor restored exactly once.
    EXPECT_EQ(port.LiveBlocks, 0) << c.name;
    EXPECT_EQ(port.RestoredCursors.size(), 1u) << c.name;
  }
}

TEST_F(HandOver, AsFileIsRefusedWithTheErrorDialog) {
  Initialize();
  ImageCapturedRecord record;
  // AsFile=true is refused before the control is asked to save, as SavedAt 0 shows.
  EXPECT_FALSE(plugin->SendLeadImage(record, control, true));
  ASSERT_EQ(port.Dialogs.size(), 1u);
  EXPECT_EQ(port.Dialogs[0],
            "Error: -1\r\n Invalid value: AsFile=TRUE (unsupported)\r\n\r\n(Source:clsPlugin.SendLeadImage())\r\n"
            "In: clsPlugin.SendLeadImage()");
  EXPECT_EQ(port.DialogDetails[0].Style, 0);
  EXPECT_TRUE(Images().empty());
  EXPECT_EQ(control.SavedAt, 0);
}

TEST_F(HandOver, TheFileFormCarriesThePathAndNoData) {
  Initialize();
  ImageCapturedRecord record;
  // File form: a path, no block and size 0.
  ASSERT_TRUE(plugin->SendImage(record, "C:\\images\\one.tif", nullptr, 0));
  ExImageCapturedRecord ex;
  ASSERT_TRUE(plugin->SendImageEx(ex, "C:\\images\\two.tif", nullptr, 0, "a", "b"));
  const auto sent = Images();
  ASSERT_EQ(sent.size(), 2u);
  // 332 and 2380 bytes carry the header and path with no image data; Kind is 2 here, against
  // 0x8002 in the memory form.
  ASSERT_EQ(sent[0].Bytes.size(), 332u);
  EXPECT_EQ(sent[0].As<ImageCapturedRecord>().Kind, 2);
  EXPECT_EQ(sent[0].As<ImageCapturedRecord>().cbSize, 332);
  EXPECT_EQ(ReadAnsiField(sent[0].As<ImageCapturedRecord>().FileName), "C:\\images\\one.tif");
  ASSERT_EQ(sent[1].Bytes.size(), 2380u);
  EXPECT_EQ(sent[1].As<ExImageCapturedRecord>().Base.cbSize, 2380);
  EXPECT_EQ(ReadAnsiField(sent[1].As<ExImageCapturedRecord>().Base.FileName), "C:\\images\\two.tif");

  // Neither a file nor a block: the send is refused with its numbered error.
  try {
    // An empty file name together with a null block is refused with error 1026.
    plugin->Ifc().SendImageCaptured(kHost, kPlugin, record, "", nullptr, 0);
    FAIL() << "no error";
  } catch (const XrayIfcError& e) {
    EXPECT_EQ(e.Number(), 1026);
    EXPECT_STREQ(e.what(), "No FileName OR lMemImg supplied");
  }
  try {
    // A file name is given, so only the 0 destination is wrong, which gives 1025.
    plugin->Ifc().SendImageCapturedEx(0, kPlugin, ex, "x", nullptr, 0, "", "");
    FAIL() << "no error";
  } catch (const XrayIfcError& e) {
    EXPECT_EQ(e.Number(), 1025);
    EXPECT_STREQ(e.what(), "xrayIfc.SendImageCapturedEx() Source Or Destination hWnd invalid");
  }
}

// A block without room for the header goes behind a header block made for the send; when that
// block cannot be had, nothing is sent and the send answers 0.
TEST_F(HandOver, ABlockWithoutHeaderRoomTravelsBehindAHeaderBlock) {
  Initialize();
  const auto dataBlock = [&] {
    // Ten bytes, 100 to 109, with no room in front for a header.
    auto block = port.AllocateBlock(10);
    for (std::uint8_t i = 0; i < 10; ++i) block->Data()[i] = static_cast<std::uint8_t>(100 + i);
    return block;
  };
  ExImageCapturedRecord record;
  // The last argument 2 is where the data starts in the block: 8 bytes from offset 2, so the first
  // data byte behind the 2376-byte header is 102.
  ASSERT_TRUE(plugin->SendImageEx(record, "", dataBlock(), 8, "", "", 2));
  ASSERT_EQ(Images().size(), 1u);
  ASSERT_EQ(Images()[0].Bytes.size(), 2376u + 8);
  EXPECT_EQ(Images()[0].As<ExImageCapturedRecord>().Base.DataSize, 8);
  EXPECT_EQ(Images()[0].Bytes[2376], 102);

  port.Sent.clear();
  auto block = dataBlock();
  // The header block for this send cannot be allocated.
  port.FailAllocation = true;
  EXPECT_FALSE(plugin->SendImageEx(record, "", std::move(block), 10, "", ""));
  EXPECT_TRUE(Images().empty());
  // The block passed in is released as well, though nothing was sent.
  EXPECT_EQ(port.LiveBlocks, 0);
}

}  // namespace
}  // namespace qx
