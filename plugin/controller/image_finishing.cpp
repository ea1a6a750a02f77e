/*
 * Turns one raw exposure into a finished, delivered image, held in the working image `leadIMG_`.
 * GrabFrameFile loads the raw file, paints the top corners and crops the trimmed rows, then hands
 * on to GrabFrameLead. GrabFrameLead enhances, repaints the corners, fills the record, sends, and
 * writes the preview only after sending. Each step that can throw converts the exception to a
 * HandlerError and shows it, so the caller only ever sees true or false. `rawName_` is shared
 * state: it is set by the load and read later, when the record takes its capture time.
 */
#include "plugin/controller/image_finishing.h"

#include <utility>
#include <vector>

#include "outside/image/raw_name.h"
#include "outside/image/region.h"
#include "plugin/controller/handler_error.h"

namespace qx {

namespace {

// Each pixel is 0.02 mm wide, so a 1000-pixel-wide image is recorded as 20 mm.
constexpr double kPixelPitchMm = 20.0 / 1000.0;
// The legs of the corner triangles, chosen in FixCornerColors: images taller than kTallImage rows
// get kLegLong, all others kLegShort.
constexpr std::int32_t kLegShort = 117;
constexpr std::int32_t kLegLong = 272;
constexpr std::uint32_t kTallImage = 1600;

// Passes the enhancement library's requests for parameters to the host, for one image.
class EnhancerEvents : public enhance::QXEnhancEvents {
 public:
  // Registering this object with the library in the constructor, and unregistering it in the
  // destructor, limits callbacks to this object's lifetime. In Enhance it is declared after the
  // library pointer, so it is destroyed first and unregisters before the library is freed.
  EnhancerEvents(FinishingHost& host, enhance::EnhancementLibrary& library) : host_(host), library_(library) {
    library_.Advise(this);
  }
  ~EnhancerEvents() override { library_.Advise(nullptr); }
  EnhancerEvents(const EnhancerEvents&) = delete;
  EnhancerEvents& operator=(const EnhancerEvents&) = delete;

  // Both events go to the same host call; only the last argument tells "defaults needed" (true)
  // from "registry values empty" (false).
  void DefaultsNeededForDevice(std::int32_t DeviceID) override { host_.AnswerEnhancerEvent(library_, DeviceID, true); }
  void RegistryValuesEmptyForDevice(std::int32_t DeviceID) override {
    host_.AnswerEnhancerEvent(library_, DeviceID, false);
  }

 private:
  FinishingHost& host_;
  enhance::EnhancementLibrary& library_;
};

}  // namespace

ImageFinishing::ImageFinishing(const config::PluginSettingsRecord& settings, FinishingHost& host)
    : settings_(settings), host_(host) {}

void ImageFinishing::ShowGrabFrameError(std::int32_t number, const std::string& text) {
  // Style 0 and not annoying; the number comes first, and the text follows on its own line.
  host_.ShowMessageDialog("frmMain.GrabFrame error: " + std::to_string(number) + "\r\n" + text, 0, false);
}

bool ImageFinishing::GrabFrameFile(const RawExposure& exposure, const SendFinishedImage& send,
                                   ExImageCapturedRecord& record) {
  try {
    host_.LogStatus("Loading file: " + exposure.Path);
    // The raw file's name is read once: its size for the load, its capture time for the record.
    image::ImageError e = leadIMG_.LoadRawNamed(exposure.Path, rawName_);
    if (e != image::ImageError::Ok) {
      ShowGrabFrameError(image::Code(e), std::string(image::ImageErrorName(e)) + ": " + exposure.Path);
      return false;
    }
    // Painted on the raw image, before cropping, and painted again after enhancement in
    // GrabFrameLead. Here the leg length is chosen from the raw height, because the crop has not
    // run yet.
    FixCornerColors();
    // Adding 0.5 before truncating rounds the trims to the nearest row: a TrimTop of 3.6 gives 4.
    const auto top = static_cast<std::int32_t>(settings_.TrimTop + 0.5f);
    const auto bottom = static_cast<std::int32_t>(settings_.TrimBottom + 0.5f);
    const auto width = static_cast<std::int32_t>(leadIMG_.Width());
    const auto height = static_cast<std::int32_t>(leadIMG_.Height());
    // Keeps the full width, starting at row `top` and spanning height − (top + bottom) rows. For
    // example, a height of 1500 with trims of 4 and 6 keeps 1490 rows, starting at row 4.
    e = leadIMG_.Crop({0, top, width, height - (top + bottom)});
    if (e != image::ImageError::Ok) {
      ShowGrabFrameError(image::Code(e), std::string(image::ImageErrorName(e)) + ": " + exposure.Path);
      return false;
    }
    host_.LogStatus("Image file loaded and cropped");
    return GrabFrameLead(exposure, send, record);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    ShowGrabFrameError(e.Number, e.Text);
    return false;
  }
}

bool ImageFinishing::GrabFrameLead(const RawExposure& exposure, const SendFinishedImage& send,
                                   ExImageCapturedRecord& record) {
  try {
    // The enhancement result also decides whether a preview is written below; false when no
    // enhancement took place.
    const bool previewDue = Enhance(exposure);
    FixCornerColors();
    FillImageRecord(exposure, record);
    // The receiver may rewrite `record`; its result is the return value, whether or not the
    // preview and log lines below succeed.
    const bool sent = send(record, leadIMG_);
    // The preview waits until the host has the image.
    if (previewDue && leadIMG_.Loaded())
      enhance::WritePreviewFile(*leadIMG_.Handle(), enhance::PreviewPathFor(exposure.Path), settings_.OEMName);
    host_.LogStatus("Image sent, colorcount: " + std::to_string(leadIMG_.ColorCount()) +
                    ", W: " + std::to_string(leadIMG_.Width()) + ", H: " + std::to_string(leadIMG_.Height()));
    return sent;
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    ShowGrabFrameError(e.Number, e.Text);
    return false;
  }
}

bool ImageFinishing::Enhance(const RawExposure& exposure) {
  // Made afresh for this image and released after it.
  std::unique_ptr<enhance::EnhancementLibrary> qxe = host_.CreateEnhancer();
  // With no library the image stays as loaded, and no preview is written.
  if (!qxe) return false;
  EnhancerEvents events(host_, *qxe);
  qxe->SetNames(settings_.OEMName, settings_.ModelName);
  qxe->SetBitDepth(settings_.BitDepth);
  qxe->SetPreviewPath(enhance::PreviewPathFor(exposure.Path));
  std::int32_t mode = settings_.Enhance ? enhance::kModeEnhance : enhance::kModeConvertOnly;
  bool previewDue = settings_.SavePreview;
  // The handle is read before the image's storage is moved into `finished`.
  image::BitmapHandle bitmap = leadIMG_.Handle();
  // The enhanced image is made in memory the image control kept from earlier images.
  image::Bitmap finished;
  finished.Samples = leadIMG_.TakeStorage();
  qxe->EnhanceImage(mode, bitmap, finished, previewDue);
  // An unusable result leaves the image as it was: it is delivered unenhanced, and said so.
  if (finished.Samples.empty()) {
    // The storage goes back to the image control so the next image can reuse it.
    leadIMG_.KeepStorage(std::move(finished.Samples));
    return false;
  }
  const image::ImageError loaded = leadIMG_.Load(std::move(finished));
  // On success the preview follows `previewDue` as it stands after EnhanceImage.
  if (loaded == image::ImageError::Ok) return previewDue;
  host_.LogStatus(std::string("Enhanced image unreadable (") + image::ImageErrorName(loaded) +
                  "), delivered unenhanced");
  return false;
}

void ImageFinishing::FillImageRecord(const RawExposure& exposure, ExImageCapturedRecord& record) {
  ImageCapturedRecord& r = record.Base;
  r.ImageID = exposure.ImageID;
  r.Width = static_cast<std::int32_t>(leadIMG_.Width());
  r.Height = static_cast<std::int32_t>(leadIMG_.Height());
  r.WidthMm = r.Width * kPixelPitchMm;
  r.HeightMm = r.Height * kPixelPitchMm;
  // The time carried in the raw file's name wins; only a name without one falls back to the host's
  // current local time. Either way the time is stored as an OLE date.
  r.CaptureTime = image::ToOleDate(rawName_.Time ? *rawName_.Time : host_.Now());
  r.SensorNo = exposure.SensorNo;
}

void ImageFinishing::FixCornerColors() {
  try {
    // Only colour settings 0 (black) and 1 (mid grey) paint anything; any other value leaves the
    // corners as they are.
    if (settings_.CornerColor != 0 && settings_.CornerColor != 1) return;
    if (!leadIMG_.Loaded()) return;
    const image::Rgb colour = settings_.CornerColor == 0 ? image::Rgb{0, 0, 0} : image::Rgb{127, 127, 127};
    const std::int32_t leg = leadIMG_.Height() > kTallImage ? kLegLong : kLegShort;
    const auto w = static_cast<std::int32_t>(leadIMG_.Width());
    image::Region region;
    // Two right triangles with their right angles at the top corners, each leg running along the
    // top edge and down the side. With width 1000 and leg 117, the triangles are
    // (0,0),(117,0),(0,117) and (1000,0),(883,0),(1000,117).
    region.AddPolygon({{0, 0}, {leg, 0}, {0, leg}});
    region.AddPolygon({{w, 0}, {w - leg, 0}, {w, leg}});
    leadIMG_.FillRegion(region, colour);
  } catch (...) {
    const HandlerError e = CurrentHandlerError();
    host_.ShowMessageBox("frmMain.FixCornerColors error: " + std::to_string(e.Number) + "\r\n" + e.Text);
  }
}

}  // namespace qx
