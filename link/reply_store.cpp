/*
 * Turns each WM_COPYDATA from the host into stored state. The reply code picks the record area
 * that receives the bytes, and Accept then records the code and length that a waiting operation
 * compares against. Image replies (1010, 1012) are taken only at their exact record size; they
 * raise the reply flag instead of setting the code. An identification that is too short, and an
 * ignored code, leave everything unchanged.
 */
#include "link/reply_store.h"

namespace qx::link {

namespace {

// Replaces the whole area with the reply; what the reply does not cover reads as zero.
void Replace(Record& r, const void* data, std::size_t length) {
  // Clearing first leaves zeros past the end of a short reply.
  r.Clear();
  r.CopyFrom(data, length);
}

}  // namespace

std::optional<Identification> ReadIdentification(const void* data, std::size_t length) {
  if (!data || length < ident::kSize) return std::nullopt;
  Record r(ident::kSize);
  r.CopyFrom(data, length);
  Identification id;
  id.Window = static_cast<std::uint32_t>(r.I32(ident::kWindow));
  id.Name = r.Text(ident::kName);
  // Parts 3, 1 and 12 give "3.1.12".
  id.Version = std::to_string(r.I32(ident::kMajor)) + "." + std::to_string(r.I32(ident::kMinor)) + "." +
               std::to_string(r.I32(ident::kRevision));
  return id;
}

ReplyStore::ReplyStore()
    : patient_(patient::kSize),
      search_(search::kSize),
      imageInfo_(imginfo::kSize),
      imageSearch_(imgsearch::kSize),
      card_(card::kSize),
      login_(login::kSize),
      extended_(ext::kSize) {}

void ReplyStore::Accept(std::uint32_t code, const void* data, std::size_t length) {
  // A null pointer counts as zero bytes, so the recorded length never describes bytes that are
  // absent.
  if (!data) length = 0;
  switch (code) {
    case kIdentify: {
      std::optional<Identification> id = ReadIdentification(data, length);
      // A short identification records no code, so a wait for it goes on.
      if (!id) return;
      ident_ = std::move(*id);
      break;
    }
    case kFindPatient:
      Replace(search_, data, length);
      found_ = search_.I32(search::kFound) != 0;
      break;
    // These return before the reply code is set, so a wait on an image reply has to watch
    // ReplyFlag; a reply of the wrong size leaves the flag unchanged.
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
    // Selected image info shares the image search area with 1012 replies.
    case kSelectedImageInfo: Replace(imageSearch_, data, length); break;
    case kSelectedImageCard: Replace(card_, data, length); break;
    case kLogin:
    case kLogout:
    case kGroupLogin: Replace(login_, data, length); break;
    case kExtended: Replace(extended_, data, length); break;
    // Returns before the code is recorded, so such a reply ends no wait.
    case kIgnored: return;
    default:
      // Unknown codes: nothing is copied. An unknown code still ends a wait, so the waiting
      // operation can report the wrong reply.
      break;
  }
  replyCode_ = code;
  replyLength_ = length;
}

}  // namespace qx::link
