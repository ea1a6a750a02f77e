// frmMain: the image queue and delivery. Every exposure (and every raw file the user imports)
// is queued; the delivery timer finishes and sends one waiting image per tick, newest first, and
// arms the sensor again while capture is wanted. The host confirms each image with ImageStored.
//
// Once the sensor has reported an exposure the patient has had the dose: whatever stops
// capture (the host's StopCapture, "CAD", the menu, the setup, a re-initialisation, a close),
// a waiting image is still delivered. An image that cannot be delivered keeps its raw file,
// and the log and the trace name it. The old-file clean-up removes only raw files whose image
// the host confirmed.
#include <set>
#include <string>

#include "plugin/controller/controller_scopes.h"
#include "plugin/controller/enhancer_values.h"
#include "plugin/controller/frmMain.h"
#include "plugin/controller/image_control_hand_over.h"

namespace qx {

namespace {

constexpr double kOldRawDays = 14.0;
// The record of raw files whose image the host confirmed, in the data folder.
const char* const kDeliveredRecord = "QRT4400X_Delivered.txt";

std::string UpperExtension(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Upper(path.substr(dot + 1));
}

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void frmMain::QueueImage(std::int32_t devId, std::int32_t sensorNo, const std::string& sPath) {
  auto image = std::make_shared<cImg>();
  image->sPath = sPath;
  image->DeviceID = devId;
  image->SensorNo = sensorNo;
  image->ImageID = imageCounter_++;
  image->State = kImageWaiting;
  queue_.Add(image);
}

void frmMain::oTenk_DeviceImage(std::int32_t DevID, const std::string& sPath) {
  if (!Plugin_ || released_) return;
  Guarded("frmMain.oTenk_DeviceImage", ErrorReport::MessageBox, [&] {
    ExStatusCode(status::Busy, "Image captured");
    platform_.LogStatus("Image received: " + sPath);
    QueueImage(DevID, DevID + 1, sPath);
    platform_.LogStatus("Images in queue: " + std::to_string(queue_.Count()));
    Enable(pollTimer_);
  });
}

void frmMain::ImportFromfile(const std::string& sPath) {
  if (!Plugin_ || released_) return;
  Guarded("frmMain.ImportFromFile", ErrorReport::MessageBox, [&] {
    ExStatusCode(status::Busy, "Image captured");
    QueueImage(0, 0, sPath);
    Enable(pollTimer_);
  });
}

void frmMain::Plugin_ImageStored(std::int32_t, std::int32_t ImageID) {
  const std::shared_ptr<cImg> confirmed = queue_.MarkStored(ImageID);
  if (!confirmed) return;
  RememberDelivered(*confirmed);
  // The next tick removes the confirmed entry.
  if (!Closing()) Enable(pollTimer_);
}

void frmMain::pollTimer_Timer() {
  Disable(pollTimer_);
  // A tick inside a delivery's waits (its dialogs) would take the same entry again: the
  // delivery enables the timer again when it ends. Once the window is closing, the unload
  // delivers what still waits.
  if (Delivering_ || Closing()) return;
  FlagScope delivering(Delivering_);
  Guarded("pollTimer_Timer", ErrorReport::MessageBox, [&] {
    if (const std::shared_ptr<cImg> entry = queue_.TakeNewestWaiting()) {
      ExStatusCode(status::Busy, "Sending captured image.");
      platform_.LogStatus("About to send image in queue");
      GrabFrameFile(*entry);
      AfterDelivery(*entry);
    }
    // Sent entries wait for the host's confirmation, which enables the timer again.
    if (queue_.HasWaiting() && !Closing()) Enable(pollTimer_);
  });
}

bool frmMain::GrabFrameFile(cImg& image) {
  // The host's number comes with the hand-over; an image that fails before it has none the
  // host could confirm.
  image.ImageID = 0;
  const RawExposure exposure{image.sPath, image.ImageID, devices_.Count() > 0 ? image.DeviceID + 1 : 0};
  sendingPath_ = image.sPath;
  const bool sent = finishing_.GrabFrameFile(
      exposure,
      [this](ExImageCapturedRecord& record, const image::Image& finished) {
        return SendFinishedImage(record, finished);
      },
      imageRecord_);
  // The host confirms the image by the number the hand-over gave it.
  image.ImageID = imageRecord_.Base.ImageID;
  image.State = kImageSent;
  if (!sent) ReportUndelivered(image);
  if (!platform_.IsMainWindowVisible()) finishing_.ClearImage();
  return sent;
}

bool frmMain::SendFinishedImage(ExImageCapturedRecord& record, const image::Image& finished) {
  if (!Plugin_) return false;
  if (Plugin_->QX2hWnd() != 0) {
    FillSensorInformation(record.Base.SensorNo);
    Plugin_->SendSensorInformation();
    FillInformationRecord(Plugin_->Information(), settings_.OEMName, program_.Version, program_.FullPath);
    Plugin_->SendInformation();
  }
  // An image the host does not take stays as its raw file; the message names it.
  Plugin_->SetImageNote("The raw image stays in: " + sendingPath_);
  const bool sent = SendLeadImageEx(record, finished, "", "");
  if (Plugin_) Plugin_->SetImageNote("");
  return sent;
}

bool frmMain::SendLeadImageEx(ExImageCapturedRecord& record, const image::Image& finished, const std::string& firstText,
                              const std::string& secondText) {
  if (!Plugin_) return false;
  if (!finished.Loaded()) {
    ShowDialog("Fatal error: No bitmap in imgLEAD.\r\nIn: SendLeadImageEx()", settings_.OEMName, 1, true);
    return false;
  }
  if (static_cast<std::int32_t>(finished.Height()) != record.Base.Height ||
      static_cast<std::int32_t>(finished.Width()) != record.Base.Width) {
    ShowDialog("Error: Height and/or Width mismatch didn't send image.\r\nIn: SendLeadImageEx()", settings_.OEMName, 0,
               true);
    return false;
  }
  const image::CaptureTime when =
      image::FromOleDate(record.Base.CaptureTime).value_or(image::CaptureTime{1899, 12, 30, 0, 0, 0});
  // An image of the simulation says so in the file itself, wherever the host files it.
  ImageControlHandOver control(
      finished, port_,
      {image::TiffDateTime(when), settings_.ProductName, SensorsSimulated() ? sensor::kSimulatedMarker : ""});
  return Plugin_->SendLeadImageEx(record, control, false, firstText, secondText);
}

void frmMain::AfterDelivery(const cImg& image) {
  if (devices_.Count() == 0) {
    ExStatusCode(status::Idle, "");
    return;
  }
  // Armed again for the next exposure, but only while capture is wanted and nothing else is
  // under way: whoever stopped capture (the host, a setup, a re-initialisation, a close)
  // decides what comes after it. The component takes the 0-based index.
  const bool rearm = CaptureWanted_ && CaptureEnabled_ && !StopRunning_ && !SetupRunning_ && !ReInitRunning_ &&
                     !Closing() && !ClosingHardware_;
  if (rearm && oTenk_ && !oTenk_->IsActive(image.DeviceID)) {
    std::int32_t sensorNo = image.DeviceID + 1;
    doActivateCapture(sensorNo);
  }
  // A re-arm that did not happen leaves no "Sending captured image." behind.
  ShowSettledStatus();
}

void frmMain::DeliverWaitingImages() {
  const bool hostThere =
      Plugin_ && Plugin_->Initialized() && Plugin_->QX2hWnd() != 0 && platform_.IsWindow(Plugin_->QX2hWnd());
  while (const std::shared_ptr<cImg> entry = queue_.TakeNewestWaiting()) {
    if (!hostThere) {
      entry->State = kImageSent;
      ReportUndelivered(*entry);
      continue;
    }
    platform_.LogStatus("About to send image in queue");
    GrabFrameFile(*entry);
  }
}

void frmMain::ReportUndelivered(const cImg& image) {
  const std::string line = "Image not delivered; the raw image stays in " + image.sPath;
  platform_.LogStatus(line);
  platform_.WriteTrace("frmMain: " + line);
}

void frmMain::RememberDelivered(const cImg& image) {
  if (settings_.DataFolder.empty() || image.sPath.empty()) return;
  if (!platform_.AppendTextLine(settings_.DataFolder + "\\" + kDeliveredRecord, FileName(image.sPath)))
    platform_.WriteTrace("frmMain: the record of delivered images could not be written");
}

void frmMain::DeleteOldFiles() {
  Guarded("frmMain.DeleteOldFiles", ErrorReport::MessageBox, [&] {
    if (settings_.DataFolder.empty()) return;
    // Only raw files whose image the host confirmed, and only those this plug-in recorded in
    // its own data folder: an image that never reached the host stays, and so do other
    // programs' files.
    const std::string record = settings_.DataFolder + "\\" + kDeliveredRecord;
    const std::vector<std::string> delivered = platform_.ReadTextLines(record);
    if (delivered.empty()) return;
    std::set<std::string> remaining(delivered.begin(), delivered.end());
    std::set<std::string> present;
    for (const DataFile& f : platform_.ListDataFiles(settings_.DataFolder)) {
      if (UpperExtension(f.Path) != "RAW") continue;
      const std::string name = FileName(f.Path);
      present.insert(name);
      if (f.AgeDays <= kOldRawDays || remaining.count(name) == 0) continue;
      if (!platform_.DeleteDataFile(f.Path)) continue;
      remaining.erase(name);
      present.erase(name);
      // The enhancement's preview goes with its raw file.
      platform_.DeleteDataFile(enhance::PreviewPathFor(f.Path));
    }
    // The record keeps the names whose raw file is still there.
    std::vector<std::string> kept;
    for (const std::string& name : delivered)
      if (present.count(name) && remaining.count(name)) kept.push_back(name);
    if (kept.size() != delivered.size()) platform_.WriteTextLines(record, kept);
  });
}

// ---------------------------------------------------------------------------------------------
// What the image finishing asks of the controller

void frmMain::ShowMessageDialog(const std::string& text, std::int32_t style, bool annoying) {
  ShowDialog(text, settings_.OEMName, style, annoying);
}

void frmMain::ShowMessageBox(const std::string& text) {
  platform_.ShowMessageBox(text, settings_.ProductName, MessageIcon::Exclamation, MessageOwner_);
}

std::unique_ptr<enhance::EnhancementLibrary> frmMain::CreateEnhancer() {
  return platform_.CreateEnhancer(settings_.PluginKey);
}

void frmMain::AnswerEnhancerEvent(enhance::EnhancementLibrary& library, std::int32_t DeviceID, bool defaultsNeeded) {
  AnswerEnhancerValues(library, DeviceID, defaultsNeeded);
}

void frmMain::QXE_DefaultsNeededForDevice(std::int32_t DeviceID) {
  if (QXE_) AnswerEnhancerEvent(*QXE_, DeviceID, true);
}

void frmMain::QXE_RegistryValuesEmptyForDevice(std::int32_t DeviceID) {
  if (QXE_) AnswerEnhancerEvent(*QXE_, DeviceID, false);
}

}  // namespace qx
