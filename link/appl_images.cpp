// Appl's image operations.
#include "link/appl.h"

#include "link/date_text.h"
#include "link/link_packing.h"
#include "link/link_results.h"
#include "link/link_rules.h"
#include "link/wait_limits.h"

namespace qx::link {

namespace {

std::int16_t Flag(bool b) { return b ? 1 : 0; }

}  // namespace

std::int32_t Appl::SearchImage(const std::string& patientId, const std::string& inDate, ImageData& out) {
  // The check includes a logged-in session; an empty patient id is refused.
  if (std::int32_t c = HostChecks(true, &patientId); c != kSuccess) return c;
  Record request(imginfo::kSize);
  request.SetText(imginfo::kId, patientId);
  // A text that is not a date is sent as a single space.
  request.SetText(imginfo::kPath, IsDateText(inDate) ? inDate : " ");
  Record& found = replies_.ImageSearch();
  // The reply is read from this same store record, so its fields are blanked first; a field the
  // reply leaves unfilled then reads as empty rather than as a stale value.
  for (Field f : {imgsearch::kPicture, imgsearch::kDate, imgsearch::kComment, imgsearch::kType, imgsearch::kToothGroups,
                  imgsearch::kToothGroupName, imgsearch::kXray, imgsearch::kPatient}) {
    found.SetText(f, "");
  }
  replies_.ClearReplyFlag();
  Send(kSearchImage, request, kSearchImageMs);
  // This exchange ends on the store's reply flag, not the reply code; the flag is cleared before
  // the send and again after the wait.
  switch (Wait(kSearchImageMs, true, true)) {
    case WaitEnd::HostGone: return kNoHost;
    case WaitEnd::Timeout: replies_.ClearReplyFlag(); return kNothingFound;
    case WaitEnd::Done: break;
  }
  replies_.ClearReplyFlag();
  out = ReadImageSearch(found);
  // A reply without a picture id counts as nothing found.
  return out.PictureID.empty() ? kNothingFound : kSuccess;
}

std::int32_t Appl::GetImage(const std::string& pictureId, const std::string& tempFolder, std::string& picturePath) {
  // An empty folder is sent as "\\".
  const std::string temp = WithBackslash(tempFolder).empty() ? "\\" : WithBackslash(tempFolder);
  if (std::int32_t c = HostChecks(true, nullptr); c != kSuccess) return c;
  Record request(imginfo::kSize);
  request.SetText(imginfo::kId, pictureId);
  request.SetText(imginfo::kPath, picturePath);
  request.SetText(imginfo::kTemp, temp);
  // A picture id of "-1", after trimming, gets the longer limit kGetImageAnyMs.
  const std::uint32_t limit = Trim(pictureId) == "-1" ? kGetImageAnyMs : kGetImageMs;
  replies_.ClearReplyFlag();
  Send(kGetImage, request, limit);
  switch (Wait(limit, true, true)) {
    case WaitEnd::HostGone: return kNoHost;
    case WaitEnd::Timeout:
      replies_.ClearReplyFlag();
      services_.Notify->Inform("GetImage timed out after " + std::to_string(limit / 1000) + " seconds.");
      return kNothingFound;
    case WaitEnd::Done: break;
  }
  replies_.ClearReplyFlag();
  picturePath = replies_.ImageInfo().Text(imginfo::kReplyPath);
  return picturePath.empty() ? kNothingFound : kSuccess;
}

std::int32_t Appl::FindImages(const ImageData& in, const std::string& fromDate, const std::string& toDate) {
  if (std::int32_t c = HostChecks(true, nullptr); c != kSuccess) return c;
  std::string date = " ";
  if (IsDateText(fromDate)) date = fromDate;
  // Only a from date gives "from"; only a to date gives " #to"; both give "from#to".
  if (IsDateText(toDate)) date += "#" + toDate;
  ImageData search = in;
  search.Date = date;
  Record& r = replies_.ImageSearch();
  PackImageSearch(r, search);
  Record copy = r;
  // Nothing is awaited, so the result is kNothingFound whenever the checks pass, whether or not
  // the host took the record.
  Send(kFindImages, copy, kSendOnlyMs);
  return kNothingFound;
}

std::int32_t Appl::GetSelectedImageInfo(ImageData& io) {
  if (std::int32_t c = HostChecks(true, nullptr); c != kSuccess) return c;
  Record& r = replies_.ImageSearch();
  PackImageSearch(r, io);
  r.SetText(imgsearch::kOrgPath, io.OrgPath);
  Record copy = r;
  if (std::int32_t c =
          Exchange(kSelectedImageInfo, copy, kSelectedInfoMs, {Through(imgsearch::kPicture), kTimedOut, kWrongReply});
      c != kSuccess) {
    return c;
  }
  const Record& a = replies_.ImageSearch();
  // A reply with an empty picture leaves io unchanged.
  if (a.Text(imgsearch::kPicture).empty()) return kNothingFound;
  io = ReadImageSearch(a);
  return kSuccess;
}

std::int32_t Appl::GetSelectedImageCard(std::int32_t& cardId, std::string& patientId, std::string& xml,
                                        std::string& imagePath, bool getImages, bool getOriginals) {
  if (std::int32_t c = HostChecks(true, nullptr); c != kSuccess) return c;
  // The card id, patient, xml and path are sent as given and, on success, all four are replaced
  // from the reply.
  Record r(card::kSize);
  r.SetI32(card::kCardId, cardId);
  r.SetText(card::kPatient, patientId);
  r.SetText(card::kXml, xml);
  r.SetText(card::kPath, imagePath);
  r.SetI16(card::kGetImages, Flag(getImages));
  r.SetI16(card::kGetOriginals, Flag(getOriginals));
  if (std::int32_t c =
          Exchange(kSelectedImageCard, r, kSelectedCardMs, {Through(card::kPatient), kTimedOut, kWrongReply});
      c != kSuccess) {
    return c;
  }
  const Record& a = replies_.Card();
  // An empty patient in the reply leaves every output unchanged.
  if (a.Text(card::kPatient).empty()) return kNothingFound;
  patientId = a.Text(card::kPatient);
  imagePath = a.Text(card::kPath);
  xml = a.Text(card::kXml);
  cardId = a.I32(card::kCardId);
  return kSuccess;
}

}  // namespace qx::link
