#pragma once
// What the link window keeps of the host's replies: the last reply code, the reply flag of the
// image replies, and the record areas replies are copied into. A reply is never copied beyond
// the fixed size of its area; a reply with an unknown code only records its code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/link_records.h"

namespace qx::link {

struct Identification {
  std::uint32_t Window = 0;
  std::string Name;
  std::string Version;  // "major.minor.revision"
};

class ReplyStore {
 public:
  ReplyStore();

  // One WM_COPYDATA that arrived on the link window.
  void Accept(std::uint32_t code, const void* data, std::size_t length);

  std::uint32_t ReplyCode() const { return replyCode_; }
  void ClearReplyCode() { replyCode_ = 0; }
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
  bool replyFlag_ = false;
  bool found_ = false;
  Identification ident_;
  Record patient_, search_, imageInfo_, imageSearch_, card_, login_, extended_;
};

}  // namespace qx::link
