#pragma once
// ImageFinishing: turns one raw exposure into the finished picture and hands it on. It loads the
// raw file into the working image (leadIMG), paints the two cut-off top corners, crops the top
// and bottom rows, runs the enhancement library, fills the image record and calls the send
// callback with both. It knows nothing of who receives the image: the controller's callback
// sends it to the imaging host; another acquisition front end can pass its own.
//
// Its needs are narrow: the settings it reads (trims, corner colour, bit depth, enhancement,
// preview, names), an enhancer factory, a send callback, and where its progress and errors go.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "outside/enhance/enhancer.h"
#include "outside/image/capture_time.h"
#include "outside/image/image.h"
#include "outside/image/raw_name.h"
#include "plugin/config/settings.h"
#include "plugin/protocol/records.h"

namespace qx {

// One raw exposure to finish.
struct RawExposure {
  std::string Path;           // the raw image file
  std::int32_t ImageID = 0;   // written into the record; the receiver may replace it
  std::int32_t SensorNo = 0;  // the record's sensor number (0: none)
};

// Where finishing reports to, and what it asks of the program around it.
class FinishingHost {
 public:
  virtual ~FinishingHost() = default;
  virtual void LogStatus(const std::string& text) = 0;
  // The plug-in's message dialog (caption: the OEM name).
  virtual void ShowMessageDialog(const std::string& text, std::int32_t style, bool annoying) = 0;
  // A plain message box for the corner fill's errors.
  virtual void ShowMessageBox(const std::string& text) = 0;
  // The enhancement library, made afresh for every image; null when it cannot be had (the image
  // is then delivered unenhanced).
  virtual std::unique_ptr<enhance::EnhancementLibrary> CreateEnhancer() = 0;
  // The enhancement library asks for its parameters; the host answers on `library`.
  virtual void AnswerEnhancerEvent(enhance::EnhancementLibrary& library, std::int32_t DeviceID,
                                   bool defaultsNeeded) = 0;
  // The local date and time now (for a raw file whose name carries none).
  virtual image::CaptureTime Now() = 0;
};

// Hands the finished image on; true when the receiver took it. The record may be changed by the
// receiver (the host hand-over writes its own image number into it).
using SendFinishedImage = std::function<bool(ExImageCapturedRecord& record, const image::Image& finished)>;

class ImageFinishing {
 public:
  ImageFinishing(const config::PluginSettingsRecord& settings, FinishingHost& host);
  ImageFinishing(const ImageFinishing&) = delete;
  ImageFinishing& operator=(const ImageFinishing&) = delete;

  // Loads, finishes and sends one raw image. False when it could not be finished (the error has
  // been shown) or the receiver did not take it. `record` comes back as the receiver left it.
  bool GrabFrameFile(const RawExposure& exposure, const SendFinishedImage& send, ExImageCapturedRecord& record);

  // The working and finished image (the window's preview).
  const image::Image& leadIMG() const { return leadIMG_; }
  void ClearImage() { leadIMG_.Clear(); }

  // Paints the two top corners of the working image in the configured colour.
  void FixCornerColors();

 private:
  bool GrabFrameLead(const RawExposure& exposure, const SendFinishedImage& send, ExImageCapturedRecord& record);
  // Runs the enhancement library on the working image; true when a preview is due.
  bool Enhance(const RawExposure& exposure);
  void FillImageRecord(const RawExposure& exposure, ExImageCapturedRecord& record);
  void ShowGrabFrameError(std::int32_t number, const std::string& text);

  const config::PluginSettingsRecord& settings_;
  FinishingHost& host_;
  image::Image leadIMG_;
  image::RawName rawName_;  // of the exposure being finished
};

}  // namespace qx
