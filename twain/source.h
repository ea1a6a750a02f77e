#pragma once
// Source: one open session of the data source with one application, from the moment it is
// opened (state 4) through enabled (5), transfer ready (6) and transferring (7) back to closing.
// It answers every triplet an application sends an open source; anything out of state or
// unknown fails with the condition code that says why, and changes nothing. The device behind
// it (the sensor, the window, the files, the way messages reach the application) is a
// SourceHost. Opening, closing and the source's identity belong to the entry point.
#include <cstdint>
#include <string>
#include <vector>

#include "outside/image/bitmap.h"
#include "twain/capabilities.h"
#include "twain/memory.h"

namespace qx::twain {

class SourceHost {
 public:
  virtual ~SourceHost() = default;
  virtual DeviceFacts Device() = 0;
  // Arms the sensor, with the source's window when `showUI`; TWCC_SUCCESS when armed, the
  // condition that says why not otherwise.
  virtual TW_UINT16 Enable(bool showUI, TW_HANDLE parent) = 0;
  // Disarms the sensor and closes the window.
  virtual void Disable() = 0;
  // Arms the sensor again for the next exposure while the source stays enabled.
  virtual void ArmAgain() = 0;
  // Delivers MSG_XFERREADY or MSG_CLOSEDSREQ through the manager's callback; false when the
  // application has no callback path, and then the message waits for its DAT_EVENT.
  virtual bool Notify(TW_UINT16 msg) = 0;
  // Writes a transfer file; false when it could not be written.
  virtual bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) = 0;
};

class Source {
 public:
  // `bitDepth`: the settings' bit depth of delivered images; `software` names the program in
  // the TIFF files it writes.
  Source(SourceHost& host, Memory& memory, int bitDepth, std::string software);

  // One triplet from the application (through the manager).
  TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

  int State() const { return state_; }
  // The condition the last triplet left (DG_CONTROL / DAT_STATUS reads and clears it).
  TW_UINT16 Condition() const { return condition_; }
  void SetCondition(TW_UINT16 condition, std::string reason = {});
  const Capabilities& Caps() const { return caps_; }

  // The device's side. A finished exposure while enabled: the source becomes ready to transfer
  // and tells the application. Ignored in any other state (false).
  bool ImageReady(image::Bitmap finished);
  // The user cancelled, or the sensor went: the application is asked to close the source.
  void CloseRequested();

 private:
  TW_UINT16 Fail(TW_UINT16 condition);
  TW_UINT16 Succeed(TW_UINT16 rc = TWRC_SUCCESS);
  void Tell(TW_UINT16 msg);
  TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  TW_UINT16 Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  TW_UINT16 UserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui);
  TW_UINT16 PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS* pending);
  TW_UINT16 SetupFileTransfer(TW_UINT16 msg, TW_SETUPFILEXFER* setup);
  TW_UINT16 ImageInfo(TW_IMAGEINFO* info);
  TW_UINT16 ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout);
  TW_UINT16 NativeTransfer(TW_HANDLE* out);
  TW_UINT16 MemoryTransfer(TW_IMAGEMEMXFER* xfer);
  TW_UINT16 FileTransfer();
  TW_UINT16 StatusText(TW_STATUSUTF8* status);
  // After the last transfer of an image: back to enabled, armed again while more are wanted.
  void ImageDone();
  TW_FRAME FullFrame() const;
  DeviceFacts Facts();

  SourceHost& host_;
  Memory& memory_;
  Capabilities caps_;
  std::string software_;
  int state_ = 4;
  TW_UINT16 condition_ = TWCC_SUCCESS;
  std::string reason_;  // why the last refusal with a reason happened
  TW_UINT16 reasonCondition_ = TWCC_SUCCESS;
  TW_UINT16 waiting_ = MSG_NULL;  // a message for the next DAT_EVENT
  image::Bitmap image_;           // the image ready or being transferred
  std::uint32_t rowsSent_ = 0;    // of a buffered transfer
  std::int32_t transfersLeft_ = -1;
  std::string fileName_;
  TW_UINT16 fileFormat_ = TWFF_TIFF;
  bool fileSet_ = false;
};

// An English sentence for a condition code (DAT_STATUSUTF8).
std::string ConditionText(TW_UINT16 condition);
// Hands `text` to the application as a status text block (it frees the block); false when no
// memory could be had.
bool WriteStatusText(Memory& memory, const std::string& text, TW_STATUSUTF8& status);

// The default transfer file's name, in the current folder.
std::string DefaultTransferFile(TW_UINT16 format);

}  // namespace qx::twain
