#pragma once
// cImg, one captured or imported image waiting for delivery, and the controller's queue of
// them: keyed by the image number followed by "K", in arrival order, without a size limit.
// Entries go waiting (0) -> sent (1) -> confirmed by the host (2) -> removed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class cImg {
 public:
  std::int32_t ImageID = 0;
  std::int32_t SensorNo = 0;  // 1-based; 0 for an imported file
  std::string Key;
  std::int32_t State = 0;  // 0 waiting, 1 sent, 2 confirmed
  std::string Projection;
  bool HDI = false;
  std::string SerialNo;
  std::int16_t Dose = 0;
  std::string Modality;
  std::int32_t ms = 0;
  std::int32_t mA = 0;
  std::int16_t kV = 0;
  std::string Description;
  std::int16_t Position = 0;
  std::int32_t DeviceID = 0;  // 0-based sensor index
  std::string sPath;          // the raw image file
};

inline constexpr std::int32_t kImageWaiting = 0;
inline constexpr std::int32_t kImageSent = 1;
inline constexpr std::int32_t kImageConfirmed = 2;

class ImageQueue {
 public:
  // Appends under the key ImageID + "K"; false (and nothing added) when that key is taken.
  bool Add(std::shared_ptr<cImg> image);
  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  // True while an entry still waits for delivery.
  bool HasWaiting() const;

  // The delivery scan: from the newest entry to the oldest, confirmed entries are removed where
  // they are met, and the first waiting entry met is returned (the newest waiting image); null
  // when there is none.
  std::shared_ptr<cImg> TakeNewestWaiting();

  // The host stored `imageId`: the oldest sent entry with that number becomes confirmed and is
  // returned. Null when no sent entry has it (nothing changes then).
  std::shared_ptr<cImg> MarkStored(std::int32_t imageId);

  const std::vector<std::shared_ptr<cImg>>& Entries() const { return entries_; }
  void Clear() { entries_.clear(); }

 private:
  std::vector<std::shared_ptr<cImg>> entries_;
};

}  // namespace qx
