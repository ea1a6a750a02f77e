/*
 * Decodes a record the plug-in sent into a kind, a map of text fields and a validity flag, then
 * renders it as a machine line or a readable line. DecodeRecord dispatches on the command code.
 * Fixed records go through DecodeFixed, which fills fields only when the byte count matches
 * exactly. Settings records go to the settings header and text readers, and image records go to
 * DecodeImage, which takes acceptance from CheckImageMessage and reads the TIFF header of
 * in-memory images. Outside the image path, the leading 4-byte size is then compared with the
 * bytes received. Both line formats use IsNumber and Quote to write values.
 */
#include "tools/qxhost/record_decode.h"

#include <cstdio>
#include <cstring>

#include "common/text/ansi.h"
#include "outside/image/capture_time.h"
#include "outside/image/tiff_codec.h"
#include "plugin/protocol/names.h"
#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/records.h"
#include "plugin/protocol/settings_block.h"
#include "tools/qxhost/image_intake.h"

namespace qx::host {

namespace {

// Copies the first sizeof(Record) bytes into the record and fails only when fewer bytes arrived;
// extra trailing bytes are ignored here, so callers that need an exact size check it themselves.
template <typename Record>
bool Load(const std::vector<std::uint8_t>& bytes, Record& rec) {
  if (bytes.size() < sizeof(Record)) return false;
  std::memcpy(&rec, bytes.data(), sizeof(Record));
  return true;
}

using Fields = std::map<std::string, std::string>;

// A record of fixed size: valid only when exactly its bytes arrived; then `describe` names its fields.
template <typename Record, typename Describe>
void DecodeFixed(const std::vector<std::uint8_t>& bytes, const char* kind, DecodedRecord& d, Describe describe) {
  d.Kind = kind;
  Record rec;
  // Once the size equals sizeof rec, Load cannot fail. An invalid record keeps its kind but gets
  // no fields, and DecodeRecord may still clear Valid later on a size-word mismatch.
  d.Valid = bytes.size() == sizeof rec && Load(bytes, rec);
  if (d.Valid) describe(rec, d.Fields);
}

std::string Num(long long v) { return std::to_string(v); }
std::string Flag(std::int16_t v) { return v ? "1" : "0"; }
std::string Real(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// The capture time as a date the step parser can match: "2015-09-29T07:49:29".
std::string DateField(double oleDate) {
  const auto t = image::FromOleDate(oleDate);
  if (!t) return "invalid";
  std::string text = image::FormatDateTime(*t);
  // FormatDateTime's separator between date and time sits at index 10, and it is replaced so the
  // text reads like the example above.
  text[10] = 'T';
  return text;
}

void DecodeImage(std::int32_t code, const std::vector<std::uint8_t>& bytes, DecodedRecord& d) {
  const ImageIntake intake = CheckImageMessage(code, bytes);
  // Validity comes from the intake check alone; the size comparison DecodeRecord does for other
  // codes is skipped for images.
  d.Valid = intake.Accepted;
  ImageCapturedRecord rec;
  // With fewer bytes than an ImageCapturedRecord there is no header to show, so only the refusal
  // reason is recorded.
  if (!Load(bytes, rec)) {
    d.Fields["refused"] = intake.Refusal;
    return;
  }
  // The payload starts after the header of whichever form arrived; the Ex form's header is used
  // for ImageCapturedEx.
  const std::size_t header = code == cmd::ImageCapturedEx ? sizeof(ExImageCapturedRecord) : sizeof(ImageCapturedRecord);
  d.Fields["size"] = Num(rec.cbSize);
  d.Fields["id"] = Num(rec.ImageID);
  d.Fields["width"] = Num(rec.Width);
  d.Fields["height"] = Num(rec.Height);
  d.Fields["width_mm"] = Real(rec.WidthMm);
  d.Fields["height_mm"] = Real(rec.HeightMm);
  d.Fields["time"] = Real(rec.CaptureTime);
  d.Fields["date"] = DateField(rec.CaptureTime);
  d.Fields["sensor"] = Num(rec.SensorNo);
  d.Fields["form"] = Num(rec.Kind);
  d.Fields["data_size"] = Num(rec.DataSize);
  // For example, a header of H bytes and H+100 bytes received gives data_received=100, which can
  // be set beside data_size. A buffer no longer than the header gives 0, not a wrapped unsigned
  // value.
  d.Fields["data_received"] = Num(bytes.size() > header ? static_cast<long long>(bytes.size() - header) : 0);
  if (code == cmd::ImageCapturedEx) {
    ExImageCapturedRecord ex;
    if (Load(bytes, ex)) {
      d.Fields["text1"] = ReadAnsiField(ex.FirstText);
      d.Fields["text2"] = ReadAnsiField(ex.SecondText);
    }
  }
  // Refused records still carry the header fields read above, so the reason can be judged against
  // them.
  if (rec.Kind == kImageFileForm) d.Fields["file"] = ReadAnsiField(rec.FileName);
  if (!intake.Accepted) {
    d.Fields["refused"] = intake.Refusal;
    return;
  }
  if (intake.MemoryForm) {
    // What the TIFF data itself says: "1004x1494x16", or why it is no image.
    image::TiffInfo info;
    // Only an accepted in-memory image gets here, and the TIFF reader sees just the span the
    // intake check located.
    const image::ImageError e = image::ReadTiffInfo(bytes.data() + intake.DataOffset, intake.DataSize, info);
    d.Fields["tiff"] = e == image::ImageError::Ok
                           ? Num(info.Width) + "x" + Num(info.Height) + "x" + Num(info.BitsPerPixel)
                           : image::ImageErrorName(e);
    // What the file says the image is ("SIMULATED" from a simulated sensor), when it says anything.
    if (e == image::ImageError::Ok && !info.Description.empty()) d.Fields["tiff_description"] = info.Description;
  }
}

bool IsNumber(const std::string& value) {
  // Values made only of digits, sign, point and 'e' are written bare. Anything else, the empty
  // string included, goes through Quote.
  return !value.empty() && value.find_first_not_of("-0123456789.e+") == std::string::npos;
}

}  // namespace

// Bytes of 0x80 and above pass through unchanged because they are compared as unsigned.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

DecodedRecord DecodeRecord(std::int32_t code, const std::vector<std::uint8_t>& bytes) {
  DecodedRecord d;
  std::int32_t cbSize = -1;
  // The size word stays -1 when fewer than 4 bytes arrived. Since no buffer has length -1, the
  // final size check then always marks the record invalid; an empty payload, for instance, gives
  // size=-1 valid=0.
  if (bytes.size() >= 4) std::memcpy(&cbSize, bytes.data(), 4);
  switch (code) {
    case cmd::GetStatus:
      // The extended status form is chosen only by its exact byte count; any other length is
      // judged as a plain StatusRecord.
      if (bytes.size() == sizeof(ExStatusRecord)) {
        ExStatusRecord rec;
        Load(bytes, rec);
        d.Kind = "exstatus";
        d.Fields["status"] = Num(rec.StatusCode);
        d.Fields["dlg"] = Flag(rec.DlgActive);
        std::u16string text(rec.InfoStr, kExStatusTextUnits);
        // Trailing spaces of the fixed-width text are dropped. An all-space text gives npos, and
        // npos+1 wraps to 0, so the string is emptied.
        text.erase(text.find_last_not_of(u' ') + 1);
        d.Fields["text"] = Utf16ToAnsi(text);
      } else {
        DecodeFixed<StatusRecord>(bytes, "status", d, [](const StatusRecord& r, Fields& f) {
          f["status"] = Num(r.StatusCode);
          f["dlg"] = Flag(r.DlgActive);
        });
      }
      break;
    case cmd::GetInformation:
      DecodeFixed<InformationRecord>(bytes, "info", d, [](const InformationRecord& r, Fields& f) {
        f["f1"] = Num(r.Field1);
        f["f2"] = Num(r.Field2);
        f["reserved"] = Num(r.Reserved);
        f["description"] = ReadAnsiField(r.Description);
        f["path"] = ReadAnsiField(r.ProgramPath);
      });
      break;
    case cmd::GetCapabilities:
      DecodeFixed<CapabilitiesRecord>(bytes, "caps", d, [](const CapabilitiesRecord& r, Fields& f) {
        f["f1"] = Num(r.Field1);
        std::string flags;
        for (auto flag : r.Flags) flags += Flag(flag);
        f["flags"] = flags;
      });
      break;
    case cmd::GetSensorCount:
      DecodeFixed<SensorCountRecord>(bytes, "count", d,
                                     [](const SensorCountRecord& r, Fields& f) { f["count"] = Num(r.Count); });
      break;
    case cmd::GetSensorInformation:
      DecodeFixed<SensorInformationRecord>(bytes, "sensorinfo", d, [](const SensorInformationRecord& r, Fields& f) {
        f["sensor"] = Num(r.SensorNo);
        f["f1"] = Num(r.Field1);
        f["f2"] = Num(r.Field2);
        f["description"] = ReadAnsiField(r.Description);
        f["nonzero"] = Flag(r.RequestedNonZero);
        f["f3"] = Num(r.Field3);
        f["f4"] = Num(r.Field4);
        f["manufacturer"] = ReadAnsiField(r.Manufacturer);
        f["ident"] = ReadAnsiField(r.Identification);
      });
      break;
    case cmd::ActiveSecondsLeft:
      DecodeFixed<SecondsLeftRecord>(bytes, "seconds", d,
                                     [](const SecondsLeftRecord& r, Fields& f) { f["seconds"] = Num(r.SecondsLeft); });
      break;
    case cmd::GetSettings:
    case cmd::SetSettings: {
      d.Kind = "settings";
      const auto header = ReadSettingsHeader(bytes.data(), bytes.size());
      const auto text = ReadSettingsText(bytes.data(), bytes.size());
      // The fields are filled independently of validity, so a record whose kind is not 0 or whose
      // text is unreadable still shows what could be read.
      d.Valid = header && text && header->Kind == 0;
      if (header) d.Fields["kind"] = Num(header->Kind);
      if (text) d.Fields["text"] = *text;
      break;
    }
    case cmd::ImageCaptured:
    case cmd::ImageCapturedEx:
      d.Kind = "image";
      DecodeImage(code, bytes, d);
      // Returns before the size-word check below, so image records take their size field from the
      // record header instead.
      return d;
    default:
      d.Kind = "unknown";
      d.Valid = false;
      break;
  }
  d.Fields["size"] = Num(cbSize);
  // The size word the sender wrote must equal the bytes received. For example, 12 bytes claiming
  // 16 are marked invalid even when their fields decoded.
  if (cbSize != static_cast<std::int32_t>(bytes.size())) d.Valid = false;
  return d;
}

std::string MachineLine(std::int32_t code, const DecodedRecord& rec) {
  // Fields come out in std::map order, sorted by name, so the same record always prints the same
  // line.
  std::string line = "RECV code=" + Num(code) + " kind=" + rec.Kind + " valid=" + (rec.Valid ? "1" : "0");
  for (const auto& [name, value] : rec.Fields) {
    line += " " + name + "=" + (IsNumber(value) ? value : Quote(value));
  }
  return line;
}

std::string ReadableLine(std::int32_t code, const DecodedRecord& rec) {
  std::string line = "<- " + CommandLabel(code) + " " + rec.Kind;
  // A refused image shows its refusal reason; any other invalid record is only marked malformed,
  // and its fields still follow.
  if (rec.Kind == "image" && !rec.Valid)
    line += " (refused: " + rec.Field("refused") + ")";
  else if (!rec.Valid)
    line += " (malformed)";
  if (rec.Kind == "status" || rec.Kind == "exstatus") {
    // A missing status field yields an empty string, which atoi turns into 0.
    const std::int32_t status = std::atoi(rec.Field("status").c_str());
    line += ": " + std::string(StatusName(status)) + " (" + rec.Field("status") + ")";
    if (rec.Field("dlg") == "1") line += " [setup dialog open]";
    if (rec.Kind == "exstatus") line += " \"" + rec.Field("text") + "\"";
    // Status lines end here with a name and flag, so the generic field list below is never printed
    // for them.
    return line;
  }
  line += ":";
  for (const auto& [name, value] : rec.Fields) line += " " + name + "=" + (IsNumber(value) ? value : Quote(value));
  return line;
}

}  // namespace qx::host
