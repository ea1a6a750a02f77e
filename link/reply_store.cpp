#include "link/reply_store.h"

namespace qx::link {

namespace {

// Replaces the whole area with the reply; what the reply does not cover reads as zero.
void Replace(Record& r, const void* data, std::size_t length) {
  r.Clear();
  r.CopyFrom(data, length);
}

}  // namespace

ReplyStore::ReplyStore()
    : patient_(patient::kSize),
      search_(search::kSize),
      imageInfo_(imginfo::kSize),
      imageSearch_(imgsearch::kSize),
      card_(card::kSize),
      login_(login::kSize),
      extended_(ext::kSize) {}

void ReplyStore::Accept(std::uint32_t code, const void* data, std::size_t length) {
  if (!data) length = 0;
  switch (code) {
    case kIdentify: {
      Record r(ident::kSize);
      r.Clear();
      r.CopyFrom(data, length);
      ident_.Window = static_cast<std::uint32_t>(r.I32(ident::kWindow));
      ident_.Name = r.Text(ident::kName);
      ident_.Version = std::to_string(r.I32(ident::kMajor)) + "." + std::to_string(r.I32(ident::kMinor)) + "." +
                       std::to_string(r.I32(ident::kRevision));
      replyCode_ = code;
      return;
    }
    case kFindPatient:
      Replace(search_, data, length);
      found_ = search_.I32(search::kFound) != 0;
      replyCode_ = code;
      return;
    case kGetImage:
      if (length == imginfo::kSize) {
        Replace(imageInfo_, data, length);
        replyFlag_ = true;
      }
      return;
    case kSearchImage:
      if (length == imgsearch::kSize) {
        Replace(imageSearch_, data, length);
        replyFlag_ = true;
      }
      return;
    case kCurrentPatient: Replace(patient_, data, length); break;
    case kSelectedImageInfo: Replace(imageSearch_, data, length); break;
    case kSelectedImageCard: Replace(card_, data, length); break;
    case kLogin:
    case kLogout:
    case kGroupLogin: login_.CopyFrom(data, length); break;
    case kExtended: extended_.CopyFrom(data, length); break;
    default:
      // 1013 and unknown codes: nothing is copied. An unknown code still ends a wait, so the
      // waiting operation can report the wrong reply.
      if (code != kIgnored) replyCode_ = code;
      return;
  }
  replyCode_ = code;
}

}  // namespace qx::link
