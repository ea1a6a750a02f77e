/*
 * Builds the protocol's messages and sends them to the host through a HostPort. Fixed records go
 * with their size filled in, and status sends are traced only when the status differs from the
 * last one sent. Settings travel in a block from the port's allocator. An image goes either as a
 * header followed by its TIFF data or as a header that names a file. Zero window handles, a
 * missing image source and an unlocked settings block raise XrayIfcError with codes 1025, 1026 and
 * 1027.
 */
#include "plugin/protocol/xray_ifc.h"

#include <cstring>
#include <vector>

#include "common/text/ansi.h"
#include "plugin/protocol/names.h"
#include "plugin/protocol/settings_block.h"

namespace qx {

namespace {

template <typename Record>
std::intptr_t SendRecord(HostPort& port, WindowHandle dest, WindowHandle src, std::int32_t code, Record rec) {
  // The record is taken by value, so cbSize is set from its type without changing the caller's
  // record.
  rec.cbSize = static_cast<std::int32_t>(sizeof(Record));
  return port.SendCopyData(dest, src, code, &rec, sizeof(Record));
}

std::string ResultText(std::intptr_t result) { return std::to_string(static_cast<long long>(result)); }

}  // namespace

bool XrayIfc::BroadcastRegisterPlugIn(WindowHandle plugin) {
  // Only a zero handle is refused here; whether the broadcast succeeded is up to the port.
  if (plugin == 0) throw XrayIfcError(1025, "Source Or Destination hWnd invalid");
  return port_.BroadcastRegisterPlugIn(plugin);
}

std::intptr_t XrayIfc::SendInformation(WindowHandle dest, WindowHandle src, const InformationRecord& rec) {
  return SendRecord(port_, dest, src, cmd::GetInformation, rec);
}

std::intptr_t XrayIfc::SendCapabilities(WindowHandle dest, WindowHandle src, const CapabilitiesRecord& rec) {
  return SendRecord(port_, dest, src, cmd::GetCapabilities, rec);
}

std::intptr_t XrayIfc::SendSensorCount(WindowHandle dest, WindowHandle src, const SensorCountRecord& rec) {
  return SendRecord(port_, dest, src, cmd::GetSensorCount, rec);
}

std::intptr_t XrayIfc::SendSensorInformation(WindowHandle dest, WindowHandle src, const SensorInformationRecord& rec) {
  return SendRecord(port_, dest, src, cmd::GetSensorInformation, rec);
}

std::intptr_t XrayIfc::SendSecondsLeft(WindowHandle dest, WindowHandle src, std::int32_t seconds) {
  SecondsLeftRecord rec;
  rec.SecondsLeft = seconds;
  return SendRecord(port_, dest, src, cmd::ActiveSecondsLeft, rec);
}

std::intptr_t XrayIfc::SendStatus(WindowHandle dest, WindowHandle src, const StatusRecord& rec) {
  const std::intptr_t result = SendRecord(port_, dest, src, cmd::GetStatus, rec);
  // lastStatus_ is updated whether or not the send succeeded, so a status is traced once when it
  // first goes out, even if that send failed, and a later resend of the same status is not traced.
  const bool changed = rec.StatusCode != lastStatus_.StatusCode || rec.DlgActive != lastStatus_.DlgActive ||
                       rec.Padding != lastStatus_.Padding;
  if (changed) {
    lastStatus_ = rec;
    port_.WriteTrace(std::string("XrayIfc:SendStatus(changed):") + StatusName(rec.StatusCode) +
                     (rec.DlgActive ? "(dlg) result=" : " result=") + ResultText(result));
  }
  return result;
}

std::intptr_t XrayIfc::ExSendStatus(WindowHandle dest, WindowHandle src, const ExStatusRecord& rec) {
  const std::intptr_t result = SendRecord(port_, dest, src, cmd::GetStatus, rec);
  // All 122 stored units are compared, so two texts that are equal after space padding count as
  // the same.
  const bool changed = rec.StatusCode != lastExStatus_.StatusCode || rec.DlgActive != lastExStatus_.DlgActive ||
                       std::memcmp(rec.InfoStr, lastExStatus_.InfoStr, sizeof rec.InfoStr) != 0;
  if (changed) {
    lastExStatus_ = rec;
    const std::u16string stored(rec.InfoStr, kExStatusTextUnits);
    port_.WriteTrace(std::string("XrayIfc:ExSendStatus(changed):") + StatusName(rec.StatusCode) +
                     (rec.DlgActive ? "(dlg) '" : " '") + Utf16ToAnsi(stored) + "' result=" + ResultText(result));
  }
  return result;
}

std::intptr_t XrayIfc::SendSettings(WindowHandle dest, WindowHandle src, PayloadBlock* block, std::uint32_t size,
                                    bool asString) {
  if (dest == 0 || src == 0) throw XrayIfcError(1025, "XrayIfc.SendSettings:Source Or Destination hWnd invalid");
  if (block == nullptr || block->Data() == nullptr) throw XrayIfcError(1027, "XrayIfc.SendSettings:GlobalLock failed.");
  // asString picks the command: GetSettings (11) when true, SetSettings (12) otherwise; the
  // caller's size goes out as cbData.
  return port_.SendCopyData(dest, src, asString ? cmd::GetSettings : cmd::SetSettings, block->Data(), size);
}

std::unique_ptr<PayloadBlock> XrayIfc::MakeSettingsBlock(const std::string& text, std::uint32_t& size) {
  // size is zeroed first, so a caller sees 0 on every failure path.
  size = 0;
  const std::size_t needed = SettingsBlockSize(text);
  // Larger blocks are refused because the header stores the total size as a signed 32-bit number.
  if (needed > 0x7fffffff) return nullptr;
  auto block = port_.AllocateBlock(static_cast<std::uint32_t>(needed));
  if (!block || block->Data() == nullptr) return nullptr;
  WriteSettingsBlock(text, block->Data());
  size = static_cast<std::uint32_t>(needed);
  return block;
}

namespace {

constexpr std::int32_t kMemoryForm = 0x8002;
constexpr std::int32_t kFileForm = 2;

// Writes the header's memory or file form and sends it. `Header` is the record the message
// starts with; `fileFormSize` the size of its file form. In the memory form the image data is
// the `size` bytes at `dataOffset` in `block`: when the block has room for exactly this header in
// front of them, the header is written there and the block itself is the message; otherwise the
// header and the data are copied into a header block made for the send.
template <typename Header>
std::intptr_t SendImageRecord(HostPort& port, WindowHandle dest, WindowHandle src, std::int32_t code, Header& rec,
                              ImageCapturedRecord& base, const std::string& fileName, PayloadBlock* block,
                              std::uint32_t size, std::uint32_t dataOffset, std::size_t fileFormSize,
                              std::uintptr_t* sentAt) {
  if (fileName.empty()) {
    // Keeps header plus data within a signed 32-bit cbSize: with the 312-byte header, any size
    // above 0x7fffffff - 312 returns 0 before anything is sent.
    if (size > 0x7fffffffu - sizeof(Header)) return 0;
    const std::uint32_t total = static_cast<std::uint32_t>(sizeof(Header)) + size;
    // These fields are written into the caller's record before the block is checked, so they stay
    // changed even when 0 is returned.
    base.cbSize = static_cast<std::int32_t>(total);
    base.DataSize = static_cast<std::int32_t>(size);
    base.Kind = kMemoryForm;
    if (!block || !block->Data()) return 0;
    // When the data starts right after room for this header, for example TIFF saved at offset 312
    // for code 21, the header is copied into the block's front and the block goes without a second
    // copy.
    if (dataOffset == sizeof(Header)) {
      std::memcpy(block->Data(), &rec, sizeof(Header));
      return port.SendCopyData(dest, src, code, block->Data(), total, SendKind::Image, sentAt);
    }
    // Otherwise a new block of total bytes takes the header and the data from dataOffset: with
    // size 1000 and the 312-byte header, total is 1312.
    auto message = port.AllocateBlock(total);
    if (!message || !message->Data()) return 0;
    std::memcpy(message->Data(), &rec, sizeof(Header));
    std::memcpy(message->Data() + sizeof(Header), block->Data() + dataOffset, size);
    return port.SendCopyData(dest, src, code, message->Data(), total, SendKind::Image, sentAt);
  }  // the header block goes as soon as the host has answered
  // cbSize is the fixed file-form size, 332 for code 21 or 2380 for code 24; DataSize keeps
  // whatever the caller left in it.
  base.cbSize = static_cast<std::int32_t>(fileFormSize);
  base.Kind = kFileForm;
  CopyAnsiField(base.FileName, fileName);
  // The vector is zero-filled, so the 20 or 4 bytes past the header go as zeros.
  std::vector<std::uint8_t> message(fileFormSize, 0);
  std::memcpy(message.data(), &rec, sizeof(Header));
  return port.SendCopyData(dest, src, code, message.data(), static_cast<std::uint32_t>(message.size()), SendKind::Image,
                           sentAt);
}

}  // namespace

bool XrayIfc::LeadImageToMemory(ImageCapturedRecord& rec, std::unique_ptr<PayloadBlock>& block, std::uint32_t& size,
                                HandOverImage& control, std::uint32_t headerRoom) {
  block.reset();
  size = 0;
  const std::int32_t bits = control.BitsPerPixel();
  std::unique_ptr<PayloadBlock> made;
  std::uint32_t madeSize = 0;
  // The image is saved as TIFF at the control's bit depth into a new block with headerRoom bytes
  // free in front; a nonzero return or no block means failure, and the outputs stay cleared.
  if (control.SaveToMemory(kFileFormatTiff, bits, -1, headerRoom, made, madeSize) != 0 || !made) return false;
  std::int32_t width = 0, height = 0;
  if (control.ReadMemoryInfo(*made, headerRoom, madeSize, width, height) != 0)
    return false;  // the block goes with `made`
  rec.Width = width;
  rec.Height = height;
  // Passing headerRoom later as dataOffset, equal to the header's size, lets SendImageRecord send
  // this block in place.
  rec.Kind = kMemoryForm;
  block = std::move(made);
  size = madeSize;
  return true;
}

std::intptr_t XrayIfc::SendImageCaptured(WindowHandle dest, WindowHandle src, ImageCapturedRecord& rec,
                                         const std::string& fileName, PayloadBlock* block, std::uint32_t size,
                                         std::uint32_t dataOffset) {
  if (dest == 0 || src == 0) throw XrayIfcError(1025, "xrayIfc.SendImageCaptured() Source Or Destination hWnd invalid");
  if (fileName.empty() && block == nullptr) throw XrayIfcError(1026, "No FileName OR lMemImg supplied");
  // A non-empty file name wins: the block is then ignored and the file form goes.
  return SendImageRecord(port_, dest, src, cmd::ImageCaptured, rec, rec, fileName, block, size, dataOffset,
                         kImageFileFormSize, nullptr);
}

std::intptr_t XrayIfc::SendImageCapturedEx(WindowHandle dest, WindowHandle src, ExImageCapturedRecord& rec,
                                           const std::string& fileName, PayloadBlock* block, std::uint32_t size,
                                           const std::string& firstText, const std::string& secondText,
                                           std::uint32_t dataOffset) {
  if (dest == 0 || src == 0)
    throw XrayIfcError(1025, "xrayIfc.SendImageCapturedEx() Source Or Destination hWnd invalid");
  if (fileName.empty() && block == nullptr) throw XrayIfcError(1026, "No FileName OR lMemImg supplied");
  // Both texts are written, each cut to 1023 bytes, before the send in either form.
  CopyAnsiField(rec.FirstText, firstText);
  CopyAnsiField(rec.SecondText, secondText);
  std::uintptr_t sentAt = 0;
  const std::intptr_t result = SendImageRecord(port_, dest, src, cmd::ImageCapturedEx, rec, rec.Base, fileName, block,
                                               size, dataOffset, kExImageFileFormSize, &sentAt);
  // In the Win32 port sentAt is the address of the send's COPYDATASTRUCT; it is logged with the
  // result, the destination and 74, the WM_COPYDATA number.
  port_.LogStatus("Sent image " + std::to_string(rec.Base.ImageID) + ", " + std::to_string(result) + "(" +
                  std::to_string(dest) + ", 74, " + std::to_string(sentAt) + ")");
  return result;
}

}  // namespace qx
