// libFuzzer target: QXLink's handling of the host's replies. The input is a run of replies, each
// a code selector byte, a 16-bit length and that many bytes; every record area is then read
// field by field the way Appl reads its results.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/link_packing.h"
#include "link/link_records.h"
#include "link/link_rules.h"
#include "link/reply_store.h"

namespace {

using namespace qx::link;

const std::uint32_t kCodes[] = {kIdentify,
                                kFindPatient,
                                kShowPatient,
                                kAddPatient,
                                kChangePatient,
                                kAddPatientEx,
                                kChangePatientEx,
                                kGetImage,
                                kSearchImage,
                                kIgnored,
                                kFindImages,
                                kCurrentPatient,
                                kSelectedImageInfo,
                                kSelectedImageCard,
                                kLogin,
                                kLogout,
                                kGroupLogin,
                                kExtended,
                                0,
                                0xFFFFFFFFu};

void ReadAll(ReplyStore& store) {
  (void)store.Ident().Name;
  (void)NewerVersionAvailable(store.Ident().Version, "3.1.1199");
  (void)store.Search().Text(search::kId);
  (void)store.Search().Text(search::kFirst);
  (void)store.Search().Text(search::kLast);
  (void)ReadPatient(store.Patient(), false);
  (void)ReadPatient(store.Patient(), true);
  (void)ReadImageSearch(store.ImageSearch());
  (void)store.ImageInfo().Text(imginfo::kReplyPath);
  (void)store.Card().I32(card::kCardId);
  (void)store.Card().Text(card::kXml);
  (void)store.Card().Text(card::kPath);
  (void)store.Card().I16(card::kGetImages);
  const Record& login = store.Login();
  for (Field f : {login::kName, login::kPrefix, login::kFirst, login::kLast, login::kWorkstation, login::kGroup})
    (void)login.Text(f);
  (void)RightsFromBits(login.I32(login::kRights));
  (void)login.I16(login::kNinth);
  const Record& ext = store.Extended();
  (void)ext.F64(ext::kFloat);
  (void)ext.F64(ext::kDate);
  for (int n = 0; n <= 11; ++n) (void)ext.Text(ext::TextField(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReplyStore store;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::uint32_t code = kCodes[data[at] % (sizeof kCodes / sizeof kCodes[0])];
    std::size_t length = data[at + 1] | (std::size_t(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    // Copied so that the sanitizer sees a read past the reply itself.
    const std::string reply(reinterpret_cast<const char*>(data + at), length);
    at += length;
    // As an operation does before it sends its request and waits.
    store.ClearReplyCode();
    store.Accept(code, reply.data(), reply.size());
    if (store.ReplyCode() == code && store.ReplyLength() != reply.size()) std::abort();
    if (store.ReplyCode() != 0 && store.ReplyCode() != code) std::abort();
    if (code == kIdentify) {
      const auto id = ReadIdentification(reply.data(), reply.size());
      if (id.has_value() != (reply.size() >= ident::kSize)) std::abort();
    }
    ReadAll(store);
  }
  store.Accept(kCurrentPatient, nullptr, 100);
  ReadAll(store);
  return 0;
}
