#pragma once
// XrayIfc: builds and sends every record the plug-in sends to the host, and keeps the change
// trace of the status senders (the last status record and extended status record sent).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "plugin/protocol/hand_over_source.h"
#include "plugin/protocol/host_port.h"
#include "plugin/protocol/records.h"

namespace qx {

// A numbered failure of a send operation (1025 invalid window, 1026 nothing to send,
// 1027 lock failed); the callers catch it.
class XrayIfcError : public std::runtime_error {
 public:
  XrayIfcError(std::int32_t number, const std::string& text, std::string source = "")
      : std::runtime_error(text), source_(std::move(source)), number_(number) {}
  std::int32_t Number() const { return number_; }
  const std::string& Source() const { return source_; }

 private:
  std::string source_;
  std::int32_t number_;
};

class XrayIfc {
 public:
  explicit XrayIfc(HostPort& port) : port_(port) {}

  // Announces the plug-in window to every top-level window. Throws 1025 for a zero window.
  bool BroadcastRegisterPlugIn(WindowHandle plugin);

  std::intptr_t SendInformation(WindowHandle dest, WindowHandle src, const InformationRecord& rec);
  std::intptr_t SendCapabilities(WindowHandle dest, WindowHandle src, const CapabilitiesRecord& rec);
  std::intptr_t SendStatus(WindowHandle dest, WindowHandle src, const StatusRecord& rec);
  std::intptr_t ExSendStatus(WindowHandle dest, WindowHandle src, const ExStatusRecord& rec);
  std::intptr_t SendSensorCount(WindowHandle dest, WindowHandle src, const SensorCountRecord& rec);
  std::intptr_t SendSensorInformation(WindowHandle dest, WindowHandle src, const SensorInformationRecord& rec);
  std::intptr_t SendSecondsLeft(WindowHandle dest, WindowHandle src, std::int32_t seconds);

  // Sends a settings block: code 11 when asString, else 12. Throws 1025 when either window is 0,
  // 1027 when the block is missing.
  std::intptr_t SendSettings(WindowHandle dest, WindowHandle src, PayloadBlock* block, std::uint32_t size,
                             bool asString);

  // A new block holding `text`; nullptr when memory cannot be had.
  std::unique_ptr<PayloadBlock> MakeSettingsBlock(const std::string& text, std::uint32_t& size);

  // The control's bitmap as a TIFF file image in a new block, with its own bits per pixel,
  // starting at `headerRoom` (room for the message header in front; `size` is the file image's).
  // Writes width, height and kind into the record. False (nothing kept) on failure.
  bool LeadImageToMemory(ImageCapturedRecord& rec, std::unique_ptr<PayloadBlock>& block, std::uint32_t& size,
                         HandOverImage& control, std::uint32_t headerRoom = 0);

  // Sends an image: with an empty file name the memory form (header, then the `size` bytes at
  // `dataOffset` in `block`), otherwise the file form. Sets cbSize, kind and data size in the
  // record. A block whose data starts at the header's size is sent as it is, with the header
  // written into its room; any other gets a header block made for the send. Throws 1025 when
  // either window is 0 and 1026 when there is neither a file name nor a block; 0 when the
  // header block cannot be had. The caller keeps and frees `block`.
  std::intptr_t SendImageCaptured(WindowHandle dest, WindowHandle src, ImageCapturedRecord& rec,
                                  const std::string& fileName, PayloadBlock* block, std::uint32_t size,
                                  std::uint32_t dataOffset = 0);
  // The same with code 24, the extended header and its two texts; writes "Sent image ..." to
  // the log after the send.
  std::intptr_t SendImageCapturedEx(WindowHandle dest, WindowHandle src, ExImageCapturedRecord& rec,
                                    const std::string& fileName, PayloadBlock* block, std::uint32_t size,
                                    const std::string& firstText, const std::string& secondText,
                                    std::uint32_t dataOffset = 0);

 private:
  HostPort& port_;
  StatusRecord lastStatus_{0, 0, 0, 0};
  ExStatusRecord lastExStatus_{0, 0, 0, {}, 0};
};

}  // namespace qx
