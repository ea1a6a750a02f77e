// The source's state machine over a fake device: which triplets each state takes, an image
// through each transfer, and the ways messages reach the application.
#include "twain/source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "outside/image/tiff_codec.h"
#include "tests/twain/fake_memory.h"
#include "twain/image_transfer.h"

namespace qx::twain {
namespace {

using testing::FakeMemory;

// Stands in for the sensor side of the source. It answers with the conditions the test sets in its
// fields and records what the source asked of it: arming, messages and written files.
class FakeDevice : public SourceHost {
 public:
  DeviceFacts Device() override { return facts; }
  TW_UINT16 Enable(bool showUI, TW_HANDLE) override {
    shownUI = showUI;
    // Only a successful enable arms the fake, so a refused enable leaves armed false, as the
    // enabling test checks.
    if (enableCondition == TWCC_SUCCESS) armed = true;
    return enableCondition;
  }
  void Disable() override { armed = false; }
  void ArmAgain() override {
    armed = true;
    ++rearmed;
  }
  // Returning `callback` tells the source whether the message reached the application; with false
  // the source keeps it for DAT_EVENT, as the event-loop test shows.
  bool Notify(TW_UINT16 msg) override {
    told.push_back(msg);
    return callback;
  }
  // The bytes are kept even when writing is refused, so a test can look at the map whatever
  // `writable` says.
  bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) override {
    files[path] = bytes;
    return writable;
  }

  // The layout test expects a frame 5 pixels wide at 1270 per inch before any image exists, so
  // these facts alone must give the source its size; Simulated is set to true only by the marking
  // test.
  DeviceFacts facts{true, 5, 3, false};
  TW_UINT16 enableCondition = TWCC_SUCCESS;
  bool callback = true;
  bool writable = true;
  bool armed = false;
  bool shownUI = false;
  int rearmed = 0;
  std::vector<TW_UINT16> told;
  std::map<std::string, std::vector<std::uint8_t>> files;
};

// A 5 x 3 image of 12 bits whose samples say where they are.
image::Bitmap TestImage() {
  // The samples run 0, 256, ..., (2*5+4)*256 = 3584, all within 12 bits (at most 4095), so each
  // value tells its own position.
  image::Bitmap b;
  b.Width = 5;
  b.Height = 3;
  b.BitsPerPixel = 12;
  for (std::uint32_t y = 0; y < b.Height; ++y)
    for (std::uint32_t x = 0; x < b.Width; ++x) b.Samples.push_back(static_cast<std::uint16_t>((y * 5 + x) * 256));
  return b;
}

// The value a sample should have once narrowed from the image's depth to 8 bits, as a native
// transfer or a BMP holds it.
std::uint8_t Grey8(const image::Bitmap& b, std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint8_t>(image::ConvertSample(b.At(x, y), b.BitsPerPixel, 8));
}

class SourceTest : public ::testing::Test {
 protected:
  // Each triplet enters through Source::Entry, the same door the source manager would use.
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return source.Entry(dg, dat, msg, data);
  }
  // DAT_STATUS MSG_GET reports the condition code the last failing triplet left.
  TW_UINT16 Condition() {
    TW_STATUS status{};
    source.Entry(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
  }
  // Takes the source from state 4 to 5 and arms the fake sensor; a refusal stops the test.
  void Enable(bool showUI = false) {
    TW_USERINTERFACE ui{};
    ui.ShowUI = showUI;
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  }
  // The one-value container lives in FakeMemory and is freed right after the set, so the source
  // must keep what it needs from it during the call.
  void SetCap(TW_UINT16 id, TW_UINT16 type, std::uint32_t value) {
    TW_ONEVALUE one{type, value};
    TW_CAPABILITY cap{id, TWON_ONEVALUE, memory.Hold(one)};
    ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS);
    memory.Free(cap.hContainer);
  }
  // Enabled with an exposure ready (state 6).
  void Ready() {
    // ImageReady succeeds only while enabled and with no image already pending, so the order here
    // matters.
    Enable();
    ASSERT_TRUE(source.ImageReady(TestImage()));
    ASSERT_EQ(source.State(), 6);
  }
  // A buffered transfer into `buffer`, the application's own memory, of `length` bytes.
  static TW_IMAGEMEMXFER IntoBuffer(std::vector<std::uint8_t>& buffer, TW_UINT32 length) {
    TW_IMAGEMEMXFER xfer{};
    // TWMF_POINTER makes TheMem the plain address of `buffer`, not a handle, so the vector must
    // outlive the call and keep its size.
    xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    xfer.Memory.Length = length;
    xfer.Memory.TheMem = buffer.data();
    return xfer;
  }
  // After the one image the test hands over, no transfers remain, so Count must come back 0.
  TW_UINT16 EndTransfer() {
    TW_PENDINGXFERS pending{};
    const TW_UINT16 rc = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    EXPECT_EQ(pending.Count, 0);
    return rc;
  }

  FakeDevice device;
  FakeMemory memory;
  // The last argument is the text that appears as the TIFF's Software field in the file-transfer
  // test.
  Source source{device, memory, 12, "QRT4400X Plugin"};
};

// For every triplet, either known but outside its state (TWCC_SEQERROR) or not supported at all
// (TWCC_BADPROTOCOL), the source must fail without moving state or disarming.
TEST_F(SourceTest, TripletsOutOfStateOrUnknownFailWithTheirConditionAndChangeNothing) {
  struct Case {
    int State;
    TW_UINT32 Dg;
    TW_UINT16 Dat;
    TW_UINT16 Msg;
    TW_UINT16 Condition;
  };
  const Case cases[] = {
      {4, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, TWCC_SEQERROR},
      {4, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWCC_SEQERROR},
      {4, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, TWCC_SEQERROR},
      {4, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, TWCC_SEQERROR},
      {4, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWCC_SEQERROR},
      {4, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, TWCC_SEQERROR},
      {4, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, TWCC_SEQERROR},
      {4, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, TWCC_BADPROTOCOL},
      {4, DG_CONTROL, DAT_JPEGCOMPRESSION, MSG_GET, TWCC_BADPROTOCOL},
      {4, DG_AUDIO, DAT_AUDIOINFO, MSG_GET, TWCC_BADPROTOCOL},
      {4, DG_IMAGE, DAT_IMAGELAYOUT, MSG_ENABLEDS, TWCC_BADPROTOCOL},
      {5, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWCC_SEQERROR},
      {5, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, TWCC_SEQERROR},
      {5, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWCC_SEQERROR},
      {5, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, TWCC_SEQERROR},
      {6, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWCC_SEQERROR},
      {6, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, TWCC_SEQERROR},  // native is the mechanism
      {6, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, TWCC_SEQERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.State << " dat " << c.Dat << " msg " << c.Msg);
    // A fresh device, memory and source for each case, so no earlier case's state leaks into the
    // next.
    device = FakeDevice{};
    FakeMemory fresh;
    Source s{device, fresh, 12, ""};
    TW_USERINTERFACE ui{};
    // State 5 is reached by enabling, state 6 by handing over an image after that.
    if (c.State >= 5) ASSERT_EQ(s.Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    if (c.State >= 6) ASSERT_TRUE(s.ImageReady(TestImage()));
    // A zeroed buffer large enough for any of these structures, so the failure comes from state or
    // triplet and never from missing data (null data gives TWCC_BADVALUE instead).
    std::uint8_t data[512] = {};
    EXPECT_EQ(s.Entry(c.Dg, c.Dat, c.Msg, data), TWRC_FAILURE);
    EXPECT_EQ(s.Condition(), c.Condition);
    EXPECT_EQ(s.State(), c.State);
    EXPECT_EQ(device.armed, c.State >= 5);  // the fake sensor stays armed
  }
}

TEST_F(SourceTest, NoDataIsABadValue) {
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_BADVALUE);
}

// A refused enable hands the device's own condition back to the application and leaves the source
// open in state 4, ready for another try.
TEST_F(SourceTest, EnablingArmsAndAFailureLeavesTheSourceOpen) {
  device.enableCondition = TWCC_CHECKDEVICEONLINE;
  TW_USERINTERFACE ui{1, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_CHECKDEVICEONLINE);
  EXPECT_EQ(source.State(), 4);
  device.enableCondition = TWCC_SUCCESS;
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_TRUE(device.armed);
  EXPECT_TRUE(device.shownUI);
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_FALSE(device.armed);
  EXPECT_EQ(source.State(), 4);
}

TEST_F(SourceTest, ANativeTransferIsAnEightBitBottomUpDibWithAGreyPalette) {
  Ready();
  EXPECT_EQ(device.told, std::vector<TW_UINT16>{MSG_XFERREADY});
  TW_IMAGEINFO info{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_EQ(info.ImageWidth, 5);
  EXPECT_EQ(info.ImageLength, 3);
  EXPECT_EQ(info.BitsPerPixel, 8);
  EXPECT_EQ(info.PixelType, TWPT_GRAY);
  // 1270 is the resolution the source reports for this sensor; the layout test divides by the same
  // number.
  EXPECT_EQ(info.XResolution.Whole, 1270);

  TW_HANDLE dib = nullptr;
  // TWRC_XFERDONE moves the source to state 7 until MSG_ENDXFER.
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
  EXPECT_EQ(source.State(), 7);
  // DIB rows are padded to a multiple of 4 bytes: 5 one-byte pixels take 8 bytes, so the 3 rows
  // take 8 * 3 = 24 bytes after header and palette.
  ASSERT_EQ(memory.SizeOf(dib), kDibHeaderSize + kGreyPaletteSize + 8 * 3);
  const auto* bytes = static_cast<const std::uint8_t*>(memory.Lock(dib));
  std::int32_t width = 0, height = 0;
  std::uint16_t bits = 0;
  // Offsets 4, 8 and 14 of the BITMAPINFOHEADER hold biWidth, biHeight and biBitCount.
  std::memcpy(&width, bytes + 4, 4);
  std::memcpy(&height, bytes + 8, 4);
  std::memcpy(&bits, bytes + 14, 2);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 3);  // positive: the bottom row first
  EXPECT_EQ(bits, 8);
  // Palette entries are 4 bytes (blue, green, red, reserved), so byte 1 of entry 200 is its green
  // value.
  EXPECT_EQ(bytes[kDibHeaderSize + 4 * 200 + 1], 200);  // palette entry 200 is grey 200
  const image::Bitmap b = TestImage();
  const std::uint8_t* rows = bytes + kDibHeaderSize + kGreyPaletteSize;
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 5; ++x) EXPECT_EQ(rows[(2 - y) * 8 + x], Grey8(b, x, y)) << x << "," << y;
  memory.Free(dib);

  EXPECT_EQ(EndTransfer(), TWRC_SUCCESS);
  EXPECT_EQ(source.State(), 5);
  // Ending the transfer rearms the sensor once, because the default transfer count asks for
  // further images.
  EXPECT_EQ(device.rearmed, 1);  // as many images as the application wants
}

TEST_F(SourceTest, AMemoryTransferFillsTheApplicationsBuffersStripByStrip) {
  SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY);
  Ready();
  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  // 5 samples of 2 bytes each make the 10-byte row.
  EXPECT_EQ(setup.MinBufSize, 10u);  // one row of 16-bit samples
  std::vector<std::uint8_t> received;
  // Strips hold whole rows: 25 bytes take rows 0 and 1 (20 bytes, YOffset 0), then row 2 alone
  // (YOffset 2) ends the image with TWRC_XFERDONE.
  std::vector<std::uint8_t> buffer(25);  // two rows and a half
  TW_UINT16 rc = TWRC_SUCCESS;
  std::vector<std::uint32_t> offsets;
  while (rc == TWRC_SUCCESS) {
    TW_IMAGEMEMXFER xfer = IntoBuffer(buffer, static_cast<TW_UINT32>(buffer.size()));
    rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
    // The loop stops on TWRC_XFERDONE; any other code fails the test and prints the condition.
    ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << Condition();
    // Copied out first: the protocol packs the structure's fields to 2 bytes.
    const std::uint32_t bytesPerRow = xfer.BytesPerRow, yOffset = xfer.YOffset, written = xfer.BytesWritten;
    EXPECT_EQ(bytesPerRow, 10u);
    offsets.push_back(yOffset);
    received.insert(received.end(), buffer.begin(), buffer.begin() + written);
  }
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 2}));
  const image::Bitmap b = TestImage();
  // 3 rows of 10 bytes.
  ASSERT_EQ(received.size(), 30u);
  for (std::uint32_t i = 0; i < 15; ++i) {
    // Samples arrive little-endian, low byte first, widened from 12 to 16 bits.
    const std::uint16_t v = static_cast<std::uint16_t>(received[2 * i] | received[2 * i + 1] << 8);
    EXPECT_EQ(v, image::ConvertSample(b.Samples[i], 12, 16));
  }
  // Nothing more after the end.
  TW_IMAGEMEMXFER more = IntoBuffer(buffer, 25);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &more), TWRC_FAILURE);
  EXPECT_EQ(EndTransfer(), TWRC_SUCCESS);
}

// Each refusal leaves the pending image in state 6, so the application may retry with a proper
// buffer.
TEST_F(SourceTest, AMemoryBufferTooSmallOrMissingIsRefusedWithoutStarting) {
  SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY);
  Ready();
  std::vector<std::uint8_t> buffer(9);
  TW_IMAGEMEMXFER xfer = IntoBuffer(buffer, 9);  // less than a row
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_BADVALUE);
  // A handle whose block is smaller than the length the application claims.
  xfer.Memory.Flags = TWMF_APPOWNS | TWMF_HANDLE;
  xfer.Memory.Length = 1000;
  xfer.Memory.TheMem = memory.Allocate(9);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
  xfer.Memory.TheMem = nullptr;
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
  EXPECT_EQ(source.State(), 6);
}

TEST_F(SourceTest, AFileTransferWritesTiffOrBmpToTheFileSetUp) {
  SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE);
  // Each round ends by disabling back to state 4, where DAT_SETUPFILEXFER MSG_SET is taken again.
  for (TW_UINT16 format : {TWFF_TIFF, TWFF_BMP}) {
    SCOPED_TRACE(format);
    TW_SETUPFILEXFER setup{};
    std::strcpy(setup.FileName, format == TWFF_BMP ? "C:\\images\\x.bmp" : "C:\\images\\x.tif");
    setup.Format = format;
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    Ready();
    // A file transfer needs no data: the name and format come from the earlier setup.
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    const std::vector<std::uint8_t>& file = device.files[setup.FileName];
    if (format == TWFF_TIFF) {
      image::Bitmap read;
      image::TiffInfo info;
      ASSERT_EQ(image::DecodeTiff(file.data(), file.size(), read, &info), image::ImageError::Ok);
      EXPECT_EQ(info.Width, 5u);
      // The TIFF keeps the wide samples (16 bits), whereas a BMP is 8-bit.
      EXPECT_EQ(info.BitsPerPixel, 16);
      EXPECT_EQ(info.Software, "QRT4400X Plugin");
      // Empty for a real sensor; the simulated one writes "SIMULATED" here, as the next test
      // shows.
      EXPECT_EQ(info.Description, "");
    } else {
      // The same 8-byte padded rows as the native DIB, plus the BMP file header.
      ASSERT_EQ(file.size(), kBmpFileHeaderSize + kDibHeaderSize + kGreyPaletteSize + 8 * 3);
      EXPECT_EQ(file[0], 'B');
      EXPECT_EQ(file[1], 'M');
    }
    EXPECT_EQ(EndTransfer(), TWRC_SUCCESS);
    TW_USERINTERFACE ui{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  }
}

// An image from the integrator's kit's simulated sensor says so in its file.
TEST_F(SourceTest, ATiffFromTheSimulatedSensorIsMarked) {
  device.facts.Simulated = true;
  SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE);
  TW_SETUPFILEXFER setup{};
  std::strcpy(setup.FileName, "C:\\images\\sim.tif");
  setup.Format = TWFF_TIFF;
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
  Ready();
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
  const std::vector<std::uint8_t>& file = device.files[setup.FileName];
  image::Bitmap read;
  image::TiffInfo info;
  ASSERT_EQ(image::DecodeTiff(file.data(), file.size(), read, &info), image::ImageError::Ok);
  EXPECT_EQ(info.Description, "SIMULATED");
}

TEST_F(SourceTest, AFileThatCannotBeWrittenFailsAndTheImageStaysReady) {
  SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE);
  Ready();
  device.writable = false;
  TW_SETUPFILEXFER setup{};
  // The failed write keeps the image pending in state 6, so the application can try again or end
  // it.
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_FILEWRITEERROR);
  EXPECT_EQ(source.State(), 6);
}

// Each name must fail with TWCC_BADVALUE and leave the earlier setting untouched.
TEST_F(SourceTest, HostileTransferFileNamesAreRefused) {
  const struct {
    const char* What;
    std::string Name;
    TW_UINT16 Format;
  } cases[] = {
      {"empty", "", TWFF_TIFF},
      {"a control character", "C:\\a\tb.tif", TWFF_TIFF},
      {"a wildcard", "C:\\a*.tif", TWFF_TIFF},
      {"a stream name", "C:\\a.tif:hidden", TWFF_TIFF},
      {"a folder", "C:\\images\\", TWFF_TIFF},
      {"an unknown format", "C:\\a.jpg", TWFF_JFIF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TW_SETUPFILEXFER setup{};
    std::strcpy(setup.FileName, c.Name.c_str());
    setup.Format = c.Format;
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
  }
  // A name that fills the whole field without its end.
  TW_SETUPFILEXFER unterminated{};
  // No terminating zero anywhere in the field, so the source must not read past it.
  std::memset(unterminated.FileName, 'a', sizeof unterminated.FileName);
  unterminated.Format = TWFF_TIFF;
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &unterminated), TWRC_FAILURE);
  TW_SETUPFILEXFER now{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &now), TWRC_SUCCESS);
  // No set above succeeded, so the name is still the source's initial one.
  EXPECT_STREQ(now.FileName, "TWAIN.TIF");
}

// When Notify fails, a message is handed out by exactly one MSG_PROCESSEVENT; later calls report
// TWRC_NOTDSEVENT with MSG_NULL until another message is queued.
TEST_F(SourceTest, WithoutACallbackMessagesWaitForTheEventLoopOnce) {
  device.callback = false;
  Ready();
  TW_EVENT event{};
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
  EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
  EXPECT_EQ(event.TWMessage, MSG_NULL);
  source.CloseRequested();
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
  EXPECT_EQ(event.TWMessage, MSG_CLOSEDSREQ);
}

TEST_F(SourceTest, OneTransferWantedLeavesTheSensorDisarmedAfterIt) {
  SetCap(CAP_XFERCOUNT, TWTY_INT16, 1);
  Ready();
  // Cleared by hand to mimic the sensor, so any rearm by the source would show.
  device.armed = false;  // the sensor disarms itself after its exposure
  TW_PENDINGXFERS pending{};
  // One image pending while in state 6.
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(pending.Count, 1);
  // MSG_RESET drops the image and returns to state 5; with a count of 1 the source does not rearm.
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(source.State(), 5);
  EXPECT_FALSE(device.armed);
  EXPECT_EQ(device.rearmed, 0);
}

TEST_F(SourceTest, ImagesArriveOnlyWhileEnabledAndNotWhileOneIsPending) {
  // Refused in state 4, before any enable.
  EXPECT_FALSE(source.ImageReady(TestImage()));
  Enable();
  image::Bitmap broken = TestImage();
  // 14 samples for a 5 x 3 image: a bitmap whose samples do not fill it is refused.
  broken.Samples.pop_back();
  EXPECT_FALSE(source.ImageReady(broken));
  EXPECT_TRUE(source.ImageReady(TestImage()));
  EXPECT_FALSE(source.ImageReady(TestImage()));
  // Only the accepted image tells the application MSG_XFERREADY.
  EXPECT_EQ(device.told.size(), 1u);
}

TEST_F(SourceTest, StatusTextSaysWhatAConditionMeans) {
  const struct {
    TW_UINT16 Condition;
    const char* Text;
  } cases[] = {
      {TWCC_SEQERROR, "The operation does not fit the source's state."},
      {TWCC_BADVALUE, "A value is out of range or its container is malformed."},
      {TWCC_CHECKDEVICEONLINE, "No sensor is connected."},
      {0x8123, "Condition 33059."},
  };
  // An unknown condition is written as its decimal number (0x8123 gives 33059).
  for (const auto& c : cases) {
    TW_STATUSUTF8 status{};
    status.Status.ConditionCode = c.Condition;
    ASSERT_EQ(Call(DG_CONTROL, DAT_STATUSUTF8, MSG_GET, &status), TWRC_SUCCESS);
    ASSERT_TRUE(status.UTF8string);
    const std::uint32_t size = status.Size;
    // Size counts the terminating zero.
    EXPECT_EQ(size, std::strlen(c.Text) + 1);
    EXPECT_STREQ(static_cast<const char*>(memory.Lock(status.UTF8string)), c.Text);
    memory.Free(status.UTF8string);
  }
  // A detail given with the condition follows the condition's own sentence in the status text.
  source.SetCondition(TWCC_BUMMER, "The sensor library is missing.");
  TW_STATUSUTF8 status{};
  status.Status.ConditionCode = TWCC_BUMMER;
  ASSERT_EQ(Call(DG_CONTROL, DAT_STATUSUTF8, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_STREQ(static_cast<const char*>(memory.Lock(status.UTF8string)),
               "The source failed. The sensor library is missing.");
  memory.Free(status.UTF8string);
}

TEST_F(SourceTest, ImageLayoutIsTheWholeSensorAndOtherFramesAreAnsweredWithIt) {
  TW_IMAGELAYOUT layout{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
  // The frame's right edge is the sensor's width in inches: 5 pixels at 1270 per inch.
  EXPECT_NEAR(layout.Frame.Right.Whole + layout.Frame.Right.Frac / 65536.0, 5.0 / 1270, 1e-4);
  TW_IMAGELAYOUT asked = layout;
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &asked), TWRC_SUCCESS);
  asked.Frame.Left.Whole = 1;
  // Any other frame is not taken: TWRC_CHECKSTATUS, and the structure is rewritten with the whole
  // sensor, so Left returns to 0.
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &asked), TWRC_CHECKSTATUS);
  EXPECT_EQ(asked.Frame.Left.Whole, 0);
}

}  // namespace
}  // namespace qx::twain
