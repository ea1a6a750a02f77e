/*
 * Keeps the images awaiting delivery in arrival order, as shared cImg objects whose State moves
 * from waiting to sent to confirmed. Add assigns each entry its key and refuses duplicates.
 * TakeNewestWaiting both prunes confirmed entries and chooses what to deliver next. MarkStored
 * turns the host's confirmation into the confirmed state.
 */
#include "plugin/controller/image_queue.h"

#include <algorithm>

namespace qx {

bool ImageQueue::Add(std::shared_ptr<cImg> image) {
  if (!image) return false;
  // The key is written onto the image before the duplicate check, so a refused image also carries
  // it: ImageID 7 gives "7K".
  image->Key = std::to_string(image->ImageID) + "K";
  const bool taken = std::any_of(entries_.begin(), entries_.end(),
                                 [&](const std::shared_ptr<cImg>& e) { return e->Key == image->Key; });
  if (taken) return false;
  entries_.push_back(std::move(image));
  return true;
}

std::shared_ptr<cImg> ImageQueue::TakeNewestWaiting() {
  // Walking backwards means that erasing entry i shifts only entries already visited. Sent entries
  // are passed over and stay.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i]->State == kImageConfirmed) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (entries_[i]->State == kImageWaiting) return entries_[i];
  }
  return nullptr;
}

bool ImageQueue::HasWaiting() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const std::shared_ptr<cImg>& e) { return e->State == kImageWaiting; });
}

std::shared_ptr<cImg> ImageQueue::MarkStored(std::int32_t imageId) {
  // Searching in arrival order makes the oldest matching sent entry the one confirmed.
  for (const auto& e : entries_) {
    if (e->ImageID == imageId && e->State == kImageSent) {
      e->State = kImageConfirmed;
      return e;
    }
  }
  return nullptr;
}

}  // namespace qx
