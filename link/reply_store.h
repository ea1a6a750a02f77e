#pragma once
// What the link window keeps of the host's replies: the last reply code and length, the reply
// flag of the image replies, and the record areas replies are copied into. An area is cleared
// before each reply is copied in, and a reply is never copied beyond the fixed size of its area,
// so nothing of a request or an earlier reply shows through a short one; a reply with an unknown
// code only records its code. An identification shorter than its record is not taken.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/link_records.h"

namespace qx::link {

struct Identification {
  std::uint32_t Window = 0;
  std::string Name;
  std::string Version;  // "major.minor.revision"
};

// The identification record (1002) in `data`; nothing when it is shorter than its record.
std::optional<Identification> ReadIdentification(const void* data, std::size_t length);

class ReplyStore {
 public:
  ReplyStore();

  // One WM_COPYDATA that arrived on the link window.
  void Accept(std::uint32_t code, const void* data, std::size_t length);

  std::uint32_t ReplyCode() const { return replyCode_; }
  // The number of bytes the reply that set the reply code carried.
  std::size_t ReplyLength() const { return replyLength_; }
  void ClearReplyCode() {
    replyCode_ = 0;
    replyLength_ = 0;
  }
  bool ReplyFlag() const { return replyFlag_; }
  void ClearReplyFlag() { replyFlag_ = false; }

  const Identification& Ident() const { return ident_; }
  // 1003: found flag of the last search reply and its names.
  bool Found() const { return found_; }

  Record& Patient() { return patient_; }          // 1016 replies
  Record& Search() { return search_; }            // 1003 replies
  Record& ImageInfo() { return imageInfo_; }      // 1010 replies
  Record& ImageSearch() { return imageSearch_; }  // 1012, 1017 replies; also the request
  Record& Card() { return card_; }                // 1018 replies
  Record& Login() { return login_; }              // 1019, 1020, 1021 replies; also the request
  Record& Extended() { return extended_; }        // 1500 replies; also the request

 private:
  std::uint32_t replyCode_ = 0;
  std::size_t replyLength_ = 0;
  bool replyFlag_ = false;
  bool found_ = false;
  Identification ident_;
  Record patient_, search_, imageInfo_, imageSearch_, card_, login_, extended_;
};

}  // namespace qx::link
