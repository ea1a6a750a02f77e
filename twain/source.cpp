/*
 * Runs the protocol's state machine for one open session. state_ goes from 4 (open) to 5 when the
 * application enables the source, to 6 when ImageReady accepts an image, and to 7 once a transfer
 * has started; ImageDone brings it back to 5 when the transfer ends or is reset. Entry routes each
 * triplet to Control or Image, and the handlers leave a condition code through Fail or Succeed for
 * the next status query. Messages the host cannot post through Tell wait in waiting_ until the
 * application's event loop asks for them.
 */
#include "twain/source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "outside/image/tiff_codec.h"
#include "outside/sensor/sensor_component.h"
#include "twain/image_transfer.h"

namespace qx::twain {

namespace {

constexpr std::uint32_t kPixelsPerMetre = kDotsPerCentimetre * 100;
// A buffered transfer's preferred strip: about 64 KiB of rows.
constexpr std::uint32_t kPreferredStrip = 64 * 1024;

bool ValidFormat(TW_UINT16 format) { return format == TWFF_TIFF || format == TWFF_BMP; }

TW_FIX32 Fix32(double v) {
  const std::uint32_t bits = Fix32Bits(v);
  TW_FIX32 f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Whole part plus fraction in 65536ths: Whole 2 and Frac 32768 give 2.5.
double Value(const TW_FIX32& f) { return f.Whole + f.Frac / 65536.0; }

}  // namespace

// Used when no file name has been set: TWAIN.BMP for BMP, and TWAIN.TIF for any other format.
std::string DefaultTransferFile(TW_UINT16 format) { return format == TWFF_BMP ? "TWAIN.BMP" : "TWAIN.TIF"; }

Source::Source(SourceHost& host, Memory& memory, int bitDepth, std::string software)
    : host_(host), memory_(memory), caps_(bitDepth), software_(std::move(software)) {}

// A call without a reason keeps the earlier reason and the condition it belongs to, so StatusText
// can still add it when asked about that condition.
void Source::SetCondition(TW_UINT16 condition, std::string reason) {
  condition_ = condition;
  if (reason.empty()) return;
  reason_ = std::move(reason);
  reasonCondition_ = condition;
}

std::string ConditionText(TW_UINT16 condition) {
  static const struct {
    TW_UINT16 Condition;
    const char* Text;
  } kTexts[] = {
      {TWCC_SUCCESS, "Success."},
      {TWCC_BUMMER, "The source failed."},
      {TWCC_LOWMEMORY, "Not enough memory."},
      {TWCC_MAXCONNECTIONS, "The source is in use."},
      {TWCC_BADCAP, "Unknown capability."},
      {TWCC_BADPROTOCOL, "The source does not support this operation."},
      {TWCC_BADVALUE, "A value is out of range or its container is malformed."},
      {TWCC_SEQERROR, "The operation does not fit the source's state."},
      {TWCC_CAPUNSUPPORTED, "The source does not have this capability."},
      {TWCC_CAPBADOPERATION, "The capability does not support this operation."},
      {TWCC_FILEWRITEERROR, "The file could not be written."},
      {TWCC_CHECKDEVICEONLINE, "No sensor is connected."},
  };
  for (const auto& t : kTexts)
    if (t.Condition == condition) return t.Text;
  // Codes outside the table still get a text: an unknown code 42 gives "Condition 42.".
  return "Condition " + std::to_string(condition) + ".";
}

bool WriteStatusText(Memory& memory, const std::string& text, TW_STATUSUTF8& status) {
  // One extra byte keeps the terminator. On success the block goes to the application through
  // status; if locking fails, the handle is freed and status is left untouched.
  TW_HANDLE h = memory.Allocate(static_cast<std::uint32_t>(text.size() + 1));
  {
    LockedBlock block(memory, h);
    if (!block.Data()) {
      if (h) memory.Free(h);
      return false;
    }
    std::memcpy(block.Data(), text.c_str(), text.size() + 1);
  }
  status.Size = static_cast<TW_UINT32>(text.size() + 1);
  status.UTF8string = h;
  return true;
}

// Fail and Succeed both set condition_, which the next DAT_STATUS query reads.
TW_UINT16 Source::Fail(TW_UINT16 condition) {
  SetCondition(condition);
  return TWRC_FAILURE;
}

TW_UINT16 Source::Succeed(TW_UINT16 rc) {
  SetCondition(TWCC_SUCCESS);
  return rc;
}

DeviceFacts Source::Facts() {
  DeviceFacts f = host_.Device();
  // The image in hand is the one the application gets.
  if (state_ >= 6 && image_.Width) {
    f.ImageWidth = image_.Width;
    f.ImageHeight = image_.Height;
  }
  return f;
}

TW_UINT16 Source::Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  // Status is read without disturbing it; everything else needs its data.
  if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
    if (!data) return Fail(TWCC_BADVALUE);
    auto* status = static_cast<TW_STATUS*>(data);
    // Reading the status clears it, so a second query reports success unless another call has
    // failed in between.
    status->ConditionCode = condition_;
    status->Reserved = 0;
    condition_ = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  // A file transfer carries no data (the file was named before); everything else needs its data.
  const bool noData = dg == DG_IMAGE && dat == DAT_IMAGEFILEXFER;
  if (!data && !noData) return Fail(TWCC_BADVALUE);
  if (dg == DG_CONTROL) return Control(dat, msg, data);
  if (dg == DG_IMAGE) return Image(dat, msg, data);
  return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 Source::Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  switch (dat) {
    case DAT_CAPABILITY: {
      if (state_ < 4) return Fail(TWCC_SEQERROR);
      // Capabilities need state 4 or later; whether the source is still in state 4 is passed along
      // with the current facts, and the outcome gives both the return code and the condition.
      const Outcome o = caps_.Handle(msg, *static_cast<TW_CAPABILITY*>(data), memory_, state_ == 4, Facts());
      SetCondition(o.Condition);
      return o.ReturnCode;
    }
    case DAT_USERINTERFACE: return UserInterface(msg, static_cast<TW_USERINTERFACE*>(data));
    case DAT_PENDINGXFERS: return PendingTransfers(msg, static_cast<TW_PENDINGXFERS*>(data));
    case DAT_EVENT: {
      if (msg != MSG_PROCESSEVENT) return Fail(TWCC_BADPROTOCOL);
      if (state_ < 5) return Fail(TWCC_SEQERROR);
      auto* event = static_cast<TW_EVENT*>(data);
      // At most one message waits, and handing it over clears it, so each one is reported once;
      // with nothing waiting the call returns TWRC_NOTDSEVENT.
      event->TWMessage = waiting_;
      const bool ours = waiting_ != MSG_NULL;
      waiting_ = MSG_NULL;
      return Succeed(ours ? TWRC_DSEVENT : TWRC_NOTDSEVENT);
    }
    case DAT_STATUSUTF8:
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      return StatusText(static_cast<TW_STATUSUTF8*>(data));
    case DAT_SETUPMEMXFER: {
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      if (state_ < 4 || state_ > 6) return Fail(TWCC_SEQERROR);
      const DeviceFacts f = Facts();
      // Rows are sized at the capability's bit depth and are at least 1 byte, so a zero width
      // cannot divide by zero below.
      const std::uint32_t row = std::max<std::uint32_t>(1, GreyRowBytes(f.ImageWidth, caps_.BitDepth()));
      auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
      setup->MinBufSize = row;
      setup->MaxBufSize = std::max(row, static_cast<std::uint32_t>(std::max<std::uint64_t>(1, f.ImageHeight) * row));
      // Whole rows filling about 64 KiB, never less than one row nor more than the image: with
      // 2000-byte rows and 800 rows, 65536 / 2000 = 32 rows gives 64000 bytes, against a maximum
      // of 1600000.
      setup->Preferred = std::max(row, kPreferredStrip / row * row);
      setup->Preferred = std::min(setup->Preferred, setup->MaxBufSize);
      return Succeed();
    }
    case DAT_SETUPFILEXFER: return SetupFileTransfer(msg, static_cast<TW_SETUPFILEXFER*>(data));
    case DAT_XFERGROUP: {
      if (state_ < 4 || state_ > 6) return Fail(TWCC_SEQERROR);
      auto* group = static_cast<TW_UINT32*>(data);
      if (msg == MSG_GET) {
        *group = DG_IMAGE;
        return Succeed();
      }
      if (msg == MSG_SET) return *group == DG_IMAGE ? Succeed() : Fail(TWCC_BADVALUE);
      return Fail(TWCC_BADPROTOCOL);
    }
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 Source::Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  switch (dat) {
    case DAT_IMAGEINFO:
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      return ImageInfo(static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGELAYOUT: return ImageLayout(msg, static_cast<TW_IMAGELAYOUT*>(data));
    case DAT_IMAGENATIVEXFER:
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      return NativeTransfer(static_cast<TW_HANDLE*>(data));
    case DAT_IMAGEMEMXFER:
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      return MemoryTransfer(static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGEFILEXFER:
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      return FileTransfer();
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 Source::UserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui) {
  switch (msg) {
    case MSG_ENABLEDS: {
      if (state_ != 4) return Fail(TWCC_SEQERROR);
      // The host arms the sensor and returns a condition; on anything but success the state stays
      // 4 and that condition is the failure.
      const TW_UINT16 armed = host_.Enable(ui->ShowUI != 0, ui->hParent);
      if (armed != TWCC_SUCCESS) return Fail(armed);
      // ImageDone counts this copy of the negotiated count down and rearms the host while it is
      // not zero.
      const std::int16_t count = caps_.XferCount();
      transfersLeft_ = count;
      waiting_ = MSG_NULL;
      state_ = 5;
      // The source has no modal settings of its own to show: its window only waits.
      ui->ModalUI = 0;
      return Succeed();
    }
    case MSG_DISABLEDS:
      if (state_ != 5) return Fail(TWCC_SEQERROR);
      host_.Disable();
      waiting_ = MSG_NULL;
      state_ = 4;
      return Succeed();
    // Settings-only mode is never offered: in state 4 it is an unsupported operation, and in any
    // other state a sequence error.
    case MSG_ENABLEDSUIONLY: return Fail(state_ != 4 ? TWCC_SEQERROR : TWCC_BADPROTOCOL);
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 Source::PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS* pending) {
  switch (msg) {
    case MSG_GET:
      if (state_ < 4) return Fail(TWCC_SEQERROR);
      // At most one image is pending, the one held in states 6 and 7.
      pending->Count = state_ >= 6 ? 1 : 0;
      pending->EOJ = 0;
      return Succeed();
    case MSG_ENDXFER:
    case MSG_RESET:
      // ENDXFER ends a transfer that is ready or under way; RESET is accepted only before the held
      // image's transfer has started.
      if (msg == MSG_ENDXFER ? (state_ != 6 && state_ != 7) : state_ != 6) {
        // Resetting with nothing pending in state 5 is harmless.
        if (msg == MSG_RESET && state_ == 5) {
          pending->Count = 0;
          return Succeed();
        }
        return Fail(TWCC_SEQERROR);
      }
      // A negative count is left as it is, so ImageDone keeps rearming. With 2 transfers, the
      // first ENDXFER leaves 1 and rearms, and the second leaves 0 and stops. RESET drops all
      // remaining transfers.
      if (msg == MSG_ENDXFER && transfersLeft_ > 0) --transfersLeft_;
      if (msg == MSG_RESET) transfersLeft_ = 0;
      ImageDone();
      pending->Count = 0;
      pending->EOJ = 0;
      return Succeed();
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

void Source::ImageDone() {
  image_ = {};
  rowsSent_ = 0;
  // An XFERREADY the application never collected belongs to the image just dropped.
  if (waiting_ == MSG_XFERREADY) waiting_ = MSG_NULL;
  state_ = 5;
  if (transfersLeft_ != 0) host_.ArmAgain();
}

TW_UINT16 Source::SetupFileTransfer(TW_UINT16 msg, TW_SETUPFILEXFER* setup) {
  if (state_ < 4 || state_ > 6) return Fail(TWCC_SEQERROR);
  const TW_UINT16 format = fileSet_ ? fileFormat_ : caps_.ImageFileFormat();
  switch (msg) {
    case MSG_GET:
    case MSG_GETDEFAULT: {
      // Only a GET after a SET reports the set name; GETDEFAULT, and any GET before a SET, report
      // the TIFF default.
      const bool current = msg == MSG_GET && fileSet_;
      const std::string name = current ? fileName_ : DefaultTransferFile(TWFF_TIFF);
      std::memset(setup->FileName, 0, sizeof setup->FileName);
      // The field is zeroed and the name copied to one byte short of its end, so an overlong name
      // is cut off and still terminated.
      std::memcpy(setup->FileName, name.data(), std::min(name.size(), sizeof setup->FileName - 1));
      setup->Format = current ? format : TWFF_TIFF;
      setup->VRefNum = 0;
      return Succeed();
    }
    case MSG_SET: {
      // A name may be set in state 4 or while an image waits in state 6, not while the sensor is
      // armed in state 5.
      if (state_ == 5) return Fail(TWCC_SEQERROR);
      std::string name;
      if (!ValidTransferPath(setup->FileName, sizeof setup->FileName, name) || !ValidFormat(setup->Format))
        return Fail(TWCC_BADVALUE);
      fileName_ = name;
      fileFormat_ = setup->Format;
      fileSet_ = true;
      return Succeed();
    }
    case MSG_RESET:
      if (state_ != 4) return Fail(TWCC_SEQERROR);
      fileSet_ = false;
      fileName_.clear();
      // After clearing, the answer is the same as for GETDEFAULT.
      return SetupFileTransfer(MSG_GETDEFAULT, setup);
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 Source::ImageInfo(TW_IMAGEINFO* info) {
  if (state_ != 6 && state_ != 7) return Fail(TWCC_SEQERROR);
  std::memset(info, 0, sizeof *info);
  const double resolution = caps_.Units() == TWUN_CENTIMETERS ? kDotsPerCentimetre : kDotsPerInch;
  info->XResolution = Fix32(resolution);
  info->YResolution = Fix32(resolution);
  info->ImageWidth = static_cast<TW_INT32>(image_.Width);
  info->ImageLength = static_cast<TW_INT32>(image_.Height);
  info->SamplesPerPixel = 1;
  info->BitsPerSample[0] = static_cast<TW_INT16>(caps_.TransferBits());
  info->BitsPerPixel = static_cast<TW_INT16>(caps_.TransferBits());
  info->Planar = 0;
  info->PixelType = TWPT_GRAY;
  info->Compression = TWCP_NONE;
  return Succeed();
}

TW_FRAME Source::FullFrame() const {
  const DeviceFacts f = const_cast<Source*>(this)->Facts();
  const double perUnit = caps_.Units() == TWUN_CENTIMETERS ? kDotsPerCentimetre : kDotsPerInch;
  TW_FRAME frame{};
  frame.Left = Fix32(0);
  frame.Top = Fix32(0);
  frame.Right = Fix32(f.ImageWidth / perUnit);
  frame.Bottom = Fix32(f.ImageHeight / perUnit);
  return frame;
}

TW_UINT16 Source::ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout) {
  if (state_ < 4 || state_ > 6) return Fail(TWCC_SEQERROR);
  const auto fill = [&] {
    layout->Frame = FullFrame();
    layout->DocumentNumber = 1;
    layout->PageNumber = 1;
    layout->FrameNumber = 1;
  };
  switch (msg) {
    case MSG_GET:
    case MSG_GETDEFAULT: fill(); return Succeed();
    case MSG_RESET:
      if (state_ != 4) return Fail(TWCC_SEQERROR);
      fill();
      return Succeed();
    case MSG_SET: {
      if (state_ != 4) return Fail(TWCC_SEQERROR);
      // The source delivers the whole sensor only: any other frame is answered with the full one.
      const TW_FRAME full = FullFrame();
      const auto same = [](const TW_FIX32& a, const TW_FIX32& b) {
        const double d = Value(a) - Value(b);
        // Edges within a hundredth of a unit of the full frame count as the same.
        return d > -0.01 && d < 0.01;
      };
      const TW_FRAME& asked = layout->Frame;
      const bool whole = same(asked.Left, full.Left) && same(asked.Top, full.Top) && same(asked.Right, full.Right) &&
                         same(asked.Bottom, full.Bottom);
      fill();
      // The full frame is written back either way; CHECKSTATUS tells the application its frame was
      // replaced.
      return Succeed(whole ? TWRC_SUCCESS : TWRC_CHECKSTATUS);
    }
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 Source::NativeTransfer(TW_HANDLE* out) {
  // Only from state 6, so each image gives one native transfer; the DIB's handle then goes to the
  // application.
  if (state_ != 6 || caps_.XferMech() != TWSX_NATIVE) return Fail(TWCC_SEQERROR);
  const std::vector<std::uint8_t> dib = MakeDib(image_, kPixelsPerMetre);
  TW_HANDLE h = memory_.Allocate(static_cast<std::uint32_t>(dib.size()));
  {
    LockedBlock block(memory_, h);
    if (!block.Data()) {
      if (h) memory_.Free(h);
      return Fail(TWCC_LOWMEMORY);
    }
    std::memcpy(block.Data(), dib.data(), dib.size());
  }
  *out = h;
  state_ = 7;
  return Succeed(TWRC_XFERDONE);
}

TW_UINT16 Source::MemoryTransfer(TW_IMAGEMEMXFER* xfer) {
  if ((state_ != 6 && state_ != 7) || caps_.XferMech() != TWSX_MEMORY) return Fail(TWCC_SEQERROR);
  // A transfer that already ended has nothing more to give.
  if (state_ == 7 && rowsSent_ >= image_.Height) return Fail(TWCC_SEQERROR);
  const int bits = caps_.TransferBits();
  const std::uint32_t row = GreyRowBytes(image_.Width, bits);
  // The application's buffer: a pointer it vouches for, or a handle whose block is measured.
  const TW_MEMORY& mem = xfer->Memory;
  // A handle's block is measured and the length clipped to its size, while a plain pointer is
  // taken at the length the application gives. The lock lasts until the method returns.
  std::uint32_t length = mem.Length;
  const bool byHandle = (mem.Flags & TWMF_HANDLE) != 0;
  std::unique_ptr<LockedBlock> locked;
  void* target = mem.TheMem;
  if (byHandle) {
    locked = std::make_unique<LockedBlock>(memory_, static_cast<TW_HANDLE>(mem.TheMem));
    target = locked->Data();
    length = static_cast<std::uint32_t>(std::min<std::size_t>(length, locked->Size()));
  }
  if (!target || row == 0 || length < row) return Fail(TWCC_BADVALUE);
  // Whole rows only, and never past the image: 65536 bytes of 2000-byte rows hold 32 rows, so a
  // 100-row image comes in strips of 32, 32, 32 and 4.
  const std::uint32_t rows = std::min(length / row, image_.Height - rowsSent_);
  AppendGreyRows(image_, bits, rowsSent_, rows, static_cast<std::uint8_t*>(target));
  xfer->Compression = TWCP_NONE;
  xfer->BytesPerRow = row;
  xfer->Columns = image_.Width;
  xfer->Rows = rows;
  xfer->XOffset = 0;
  // The first row of this strip, taken before rowsSent_ advances.
  xfer->YOffset = rowsSent_;
  xfer->BytesWritten = rows * row;
  rowsSent_ += rows;
  state_ = 7;
  // XFERDONE comes with the strip holding the last row; later calls in state 7 are refused above.
  return Succeed(rowsSent_ >= image_.Height ? TWRC_XFERDONE : TWRC_SUCCESS);
}

TW_UINT16 Source::FileTransfer() {
  if (state_ != 6 || caps_.XferMech() != TWSX_FILE) return Fail(TWCC_SEQERROR);
  const TW_UINT16 format = fileSet_ ? fileFormat_ : caps_.ImageFileFormat();
  const std::string path = fileSet_ ? fileName_ : DefaultTransferFile(format);
  std::vector<std::uint8_t> bytes;
  if (format == TWFF_BMP) {
    bytes = MakeBmpFile(image_, kPixelsPerMetre);
  } else {
    image::TiffLabels labels;
    labels.Software = software_;
    // A simulated sensor's TIFF carries the marker in its description.
    if (host_.Device().Simulated) labels.Description = sensor::kSimulatedMarker;
    if (image::EncodeTiff(image_, caps_.BitDepth(), labels, bytes) != image::ImageError::Ok)
      return Fail(TWCC_LOWMEMORY);
  }
  // Encoding failure is reported as low memory and a failed write as a file write error; either
  // way the state stays 6.
  if (!host_.WriteFile(path, bytes)) return Fail(TWCC_FILEWRITEERROR);
  state_ = 7;
  return Succeed(TWRC_XFERDONE);
}

TW_UINT16 Source::StatusText(TW_STATUSUTF8* status) {
  // The text is for the condition the application asks about, not for condition_.
  const TW_UINT16 condition = status->Status.ConditionCode;
  std::string text = ConditionText(condition);
  if (condition == reasonCondition_ && !reason_.empty()) text += " " + reason_;
  return WriteStatusText(memory_, text, *status) ? TWRC_SUCCESS : TWRC_FAILURE;
}

void Source::Tell(TW_UINT16 msg) {
  // When the host cannot post the message, it waits for the application's next DAT_EVENT; a newer
  // message replaces one still waiting.
  if (!host_.Notify(msg)) waiting_ = msg;
}

bool Source::ImageReady(image::Bitmap finished) {
  // Accepted only in state 5, and only when the sample count matches the size: a 10 by 4 image
  // needs 40 samples.
  if (state_ != 5 || finished.Width == 0 || finished.Height == 0 ||
      finished.Samples.size() != std::size_t{finished.Width} * finished.Height)
    return false;
  image_ = std::move(finished);
  rowsSent_ = 0;
  state_ = 6;
  Tell(MSG_XFERREADY);
  return true;
}

void Source::CloseRequested() {
  // Before the source is enabled, a close request is ignored.
  if (state_ < 5) return;
  Tell(MSG_CLOSEDSREQ);
}

}  // namespace qx::twain
