#pragma once
// Turns a record the plug-in sent into text: a readable line for people and a machine line of
// key=value fields for tests and scripts. Records of the wrong size are reported, never read
// past their bytes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qx::host {

struct DecodedRecord {
  std::string Kind;                           // status, exstatus, info, caps, count, sensorinfo, ...
  std::map<std::string, std::string> Fields;  // the record's fields as text
  bool Valid = true;                          // false when the size does not fit the code

  std::string Field(const std::string& name) const {
    auto it = Fields.find(name);
    return it == Fields.end() ? std::string() : it->second;
  }
};

DecodedRecord DecodeRecord(std::int32_t code, const std::vector<std::uint8_t>& bytes);

// "code=6 kind=status status=16 dlg=0 ..." with text values quoted and escaped.
std::string MachineLine(std::int32_t code, const DecodedRecord& rec);

// "GetStatus(6) status: Idle (16)" and so on.
std::string ReadableLine(std::int32_t code, const DecodedRecord& rec);

// Quotes a text for a machine line: backslash, double quote and control bytes are escaped.
std::string Quote(const std::string& text);

}  // namespace qx::host
