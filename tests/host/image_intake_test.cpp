// The reference host's check of image messages: a header is taken only when it agrees with the
// bytes that arrived; what it shows of each image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "outside/image/capture_time.h"
#include "outside/image/tiff_codec.h"
#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/records.h"
#include "tests/image/test_images.h"
#include "tools/qxhost/image_intake.h"
#include "tools/qxhost/record_decode.h"

namespace qx::host {
namespace {

// A memory-form message as the hand-over builds it: header, then `data`.
std::vector<std::uint8_t> Message(std::int32_t code, const std::vector<std::uint8_t>& data) {
  // The extended record is always built, but only the chosen header length is copied, so a plain
  // message carries just its leading Base part: 312 bytes, against 2376 for the extended one.
  ExImageCapturedRecord ex;
  ImageCapturedRecord& rec = ex.Base;
  const std::size_t header = code == cmd::ImageCapturedEx ? sizeof ex : sizeof rec;
  // cbSize counts header and data together, so a plain message with 100 data bytes has 312 + 100 =
  // 412.
  rec.cbSize = static_cast<std::int32_t>(header + data.size());
  rec.ImageID = 7;
  rec.Width = 4;
  rec.Height = 3;
  rec.WidthMm = 0.08;
  rec.HeightMm = 0.06;
  rec.CaptureTime = image::ToOleDate({2015, 9, 29, 7, 49, 29});
  rec.SensorNo = 1;
  rec.Kind = kImageMemoryForm;
  rec.DataSize = static_cast<std::int32_t>(data.size());
  CopyAnsiField(ex.FirstText, "first");
  CopyAnsiField(ex.SecondText, "second");
  std::vector<std::uint8_t> bytes(header);
  std::memcpy(bytes.data(), &ex, header);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// Overwrites a 4-byte field at a byte offset; the cases use 0 for cbSize, 308 for DataSize and 48
// for Kind.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) { std::memcpy(&b[at], &v, 4); }

TEST(ImageIntake, AcceptsOnlyHeadersThatAgreeWithTheBytes) {
  const std::vector<std::uint8_t> data(100, 0x5A);
  using Edit = void (*)(std::vector<std::uint8_t>&);
  const struct {
    const char* what;
    std::int32_t code;
    Edit edit;
    bool accepted;
  } cases[] = {
      {"memory form", cmd::ImageCaptured, [](auto&) {}, true},
      {"extended memory form", cmd::ImageCapturedEx, [](auto&) {}, true},
      {"cbSize too large", cmd::ImageCaptured, [](auto& b) { Put32(b, 0, 1000); }, false},
      {"cbSize negative", cmd::ImageCapturedEx, [](auto& b) { Put32(b, 0, -1); }, false},
      {"data size larger than what came", cmd::ImageCaptured, [](auto& b) { Put32(b, 308, 101); }, false},
      {"data size smaller", cmd::ImageCapturedEx, [](auto& b) { Put32(b, 308, 99); }, false},
      {"data size 0", cmd::ImageCaptured, [](auto& b) { Put32(b, 308, 0); }, false},
      {"data size negative", cmd::ImageCaptured, [](auto& b) { Put32(b, 308, -100); }, false},
      {"unknown kind", cmd::ImageCaptured, [](auto& b) { Put32(b, 48, 3); }, false},
      {"file form with data", cmd::ImageCaptured, [](auto& b) { Put32(b, 48, kImageFileForm); }, false},
      {"header cut", cmd::ImageCapturedEx,
       [](auto& b) {
         // The extended header alone is 2376 bytes, so 2000 bytes with a matching cbSize still
         // cannot hold it.
         b.resize(2000);
         Put32(b, 0, 2000);
       },
       false},
  };
  // The intake check and the decoder must reach the same verdict, and a refusal must carry the
  // same reason in the decoded "refused" field and in the readable line.
  for (const auto& c : cases) {
    auto bytes = Message(c.code, data);
    c.edit(bytes);
    const ImageIntake in = CheckImageMessage(c.code, bytes);
    EXPECT_EQ(in.Accepted, c.accepted) << c.what << ": " << in.Refusal;
    EXPECT_EQ(in.Refusal.empty(), c.accepted) << c.what;
    const DecodedRecord d = DecodeRecord(c.code, bytes);
    EXPECT_EQ(d.Valid, c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(in.DataSize, 100u);
      // Data starts right after the header: at 312 for the plain form and 2376 for the extended
      // one.
      EXPECT_EQ(in.DataOffset, c.code == cmd::ImageCaptured ? 312u : 2376u);
      EXPECT_EQ(in.ImageID, 7);
    } else {
      EXPECT_EQ(d.Field("refused"), in.Refusal);
      EXPECT_NE(ReadableLine(c.code, d).find("(refused: "), std::string::npos);
    }
  }
  EXPECT_FALSE(CheckImageMessage(cmd::ImageCaptured, {}).Accepted);

  // The file forms: exactly 332 and 2380 bytes.
  ImageCapturedRecord rec;
  // A file-form message carries no data; its whole size is fixed instead.
  rec.cbSize = 332;
  rec.Kind = kImageFileForm;
  CopyAnsiField(rec.FileName, "C:\\images\\one.tif");
  std::vector<std::uint8_t> file(332);
  std::memcpy(file.data(), &rec, sizeof rec);
  EXPECT_TRUE(CheckImageMessage(cmd::ImageCaptured, file).Accepted);
  EXPECT_EQ(DecodeRecord(cmd::ImageCaptured, file).Field("file"), "C:\\images\\one.tif");
  // The same 332 bytes sent as ImageCapturedEx are refused, since that form needs 2380.
  EXPECT_FALSE(CheckImageMessage(cmd::ImageCapturedEx, file).Accepted);
}

TEST(ImageIntake, ShowsTheHeaderAndWhatTheTiffSays) {
  std::vector<std::uint8_t> tiff;
  ASSERT_EQ(image::EncodeTiff(testing::Gradient(4, 3, 16), 16, {}, tiff), image::ImageError::Ok);
  // The header fields come back alongside the decoded TIFF, which is summarized as width x height
  // x bits.
  const DecodedRecord d = DecodeRecord(cmd::ImageCapturedEx, Message(cmd::ImageCapturedEx, tiff));
  ASSERT_TRUE(d.Valid);
  const std::map<std::string, std::string> expected = {
      {"id", "7"},          {"width", "4"},        {"height", "3"},
      {"width_mm", "0.08"}, {"height_mm", "0.06"}, {"date", "2015-09-29T07:49:29"},
      {"sensor", "1"},      {"form", "32770"},     {"text1", "first"},
      {"text2", "second"},  {"tiff", "4x3x16"},    {"data_size", std::to_string(tiff.size())}};
  for (const auto& [name, value] : expected) EXPECT_EQ(d.Field(name), value) << name;
  EXPECT_NE(MachineLine(cmd::ImageCapturedEx, d).find("date=\"2015-09-29T07:49:29\""), std::string::npos);
  // A TIFF is given a description field only when its third text is set, as the second encoding
  // shows.
  EXPECT_EQ(d.Fields.count("tiff_description"), 0u);  // the file says nothing of itself
  std::vector<std::uint8_t> described;
  ASSERT_EQ(image::EncodeTiff(testing::Gradient(4, 3, 16), 16, {"", "", "SIMULATED"}, described),
            image::ImageError::Ok);
  EXPECT_EQ(DecodeRecord(cmd::ImageCapturedEx, Message(cmd::ImageCapturedEx, described)).Field("tiff_description"),
            "SIMULATED");

  const DecodedRecord junk = DecodeRecord(cmd::ImageCaptured, Message(cmd::ImageCaptured, {1, 2, 3, 4}));
  EXPECT_TRUE(junk.Valid);  // the header is sound; the data is the host's problem
  // Data that does not parse still decodes the header; only the tiff field reports NotTiff.
  EXPECT_EQ(junk.Field("tiff"), "NotTiff");
  auto badDate = Message(cmd::ImageCaptured, tiff);
  const double nan = std::nan("");
  // Offset 36 holds the capture time as a double, and a NaN there is reported as "invalid" rather
  // than as a date.
  std::memcpy(&badDate[36], &nan, 8);
  EXPECT_EQ(DecodeRecord(cmd::ImageCaptured, badDate).Field("date"), "invalid");
}

// A file-form message naming `path`, for a 4 x 3 image.
std::vector<std::uint8_t> FileMessage(const std::string& path) {
  // 332 bytes with no data, and the name copied into the file-name field.
  ImageCapturedRecord rec;
  rec.cbSize = 332;
  rec.ImageID = 7;
  rec.Width = 4;
  rec.Height = 3;
  rec.Kind = kImageFileForm;
  CopyAnsiField(rec.FileName, path);
  std::vector<std::uint8_t> bytes(332);
  std::memcpy(bytes.data(), &rec, sizeof rec);
  return bytes;
}

// CheckImageContent is the second stage, run only on a header CheckImageMessage already took; it
// returns an empty string when the image is taken.
TEST(ImageIntake, OnlyAnImageThatDecodesAndAgreesWithItsHeaderIsTaken) {
  std::vector<std::uint8_t> good, wide, cut;
  ASSERT_EQ(image::EncodeTiff(testing::Gradient(4, 3, 16), 16, {}, good), image::ImageError::Ok);
  ASSERT_EQ(image::EncodeTiff(testing::Gradient(5, 3, 8), 8, {}, wide), image::ImageError::Ok);
  // The first 20 bytes of a valid TIFF: enough to start parsing but not to finish it.
  cut.assign(good.begin(), good.begin() + 20);  // the header and part of the pixels
  const struct {
    const char* what;
    std::vector<std::uint8_t> data;
    const char* refusal;  // the start of the reason; empty: taken
  } cases[] = {
      {"a sound TIFF", good, ""},
      {"not a TIFF", std::vector<std::uint8_t>(100, 0x5A), "TIFF does not decode: NotTiff"},
      {"a TIFF cut short", cut, "TIFF does not decode"},
      {"a TIFF of another size", wide, "TIFF of 5x3 but the header says 4x3"},
  };
  for (const auto& c : cases) {
    for (std::int32_t code : {cmd::ImageCaptured, cmd::ImageCapturedEx}) {
      const auto bytes = Message(code, c.data);
      const ImageIntake in = CheckImageMessage(code, bytes);
      ASSERT_TRUE(in.Accepted) << c.what;  // the header itself is sound
      const std::string why = CheckImageContent(code, bytes, in);
      // rfind(prefix, 0) == 0 checks that the reason starts with the expected text; since an empty
      // prefix matches any reason, the next check also demands an empty reason for the taken case.
      EXPECT_EQ(why.rfind(c.refusal, 0), 0u) << c.what << ": " << why;
      EXPECT_EQ(why.empty(), *c.refusal == 0) << c.what << ": " << why;
    }
  }

  // The file form: the file must be there and hold the image.
  const std::string path = ::testing::TempDir() + "qxhost_intake_file.tif";
  // Removed first so that the first content check finds no file.
  std::remove(path.c_str());
  auto bytes = FileMessage(path);
  ImageIntake in = CheckImageMessage(cmd::ImageCaptured, bytes);
  ASSERT_TRUE(in.Accepted);
  EXPECT_EQ(CheckImageContent(cmd::ImageCaptured, bytes, in), "file not found: " + path);
  // The same path is rewritten with each TIFF: the 4x3 one agrees with the header, while the 5x3
  // one is refused.
  for (const auto& [data, taken] : {std::pair<const std::vector<std::uint8_t>*, bool>{&good, true}, {&wide, false}}) {
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
    }
    EXPECT_EQ(CheckImageContent(cmd::ImageCaptured, bytes, in).empty(), taken);
  }
  std::remove(path.c_str());
  // An empty name is reported as such rather than as a missing file.
  bytes = FileMessage("");
  in = CheckImageMessage(cmd::ImageCaptured, bytes);
  EXPECT_EQ(CheckImageContent(cmd::ImageCaptured, bytes, in), "file form without a file name");
  // A name filling its whole field, with no NUL, is read within the field.
  std::memset(bytes.data() + 52, 'x', 256);
  EXPECT_EQ(CheckImageContent(cmd::ImageCaptured, bytes, in), "file not found: " + std::string(256, 'x'));
}

TEST(ImageIntake, FileNamesAndAnswerPolicies) {
  EXPECT_EQ(ImageFileName(1), "image_0001.tif");
  // The second argument adds a suffix, so a name an earlier run already used is not overwritten.
  EXPECT_EQ(ImageFileName(1, 2), "image_0001_2.tif");  // image_0001.tif is an earlier run's
  EXPECT_EQ(ImageFileName(12345), "image_12345.tif");
  // Numbers are padded to four characters, with the sign counted: -3 gives "-003", while 12345 is
  // kept whole.
  EXPECT_EQ(ImageFileName(-3), "image_-003.tif");
  const struct {
    const char* text;
    bool ok;
    AckMode mode;
    std::uint32_t delay;
  } cases[] = {{"now", true, AckMode::Now, 0},
               {"late:1500", true, AckMode::Late, 1500},
               {"never", true, AckMode::Never, 0},
               {"wrong-id", true, AckMode::WrongId, 0},
               {"answer-0", true, AckMode::AnswerZero, 0},
               {"late:", false, AckMode::Now, 0},
               {"late:-5", false, AckMode::Now, 0},
               {"late:99999999", false, AckMode::Now, 0},
               {"soon", false, AckMode::Now, 0},
               {"", false, AckMode::Now, 0}};
  // "late:" needs a delay; an empty, negative or too-large delay and any unknown word give no
  // policy at all, not a fallback to Now.
  for (const auto& c : cases) {
    const auto p = ParseAckPolicy(c.text);
    ASSERT_EQ(p.has_value(), c.ok) << c.text;
    if (!p) continue;
    EXPECT_EQ(p->Mode, c.mode) << c.text;
    EXPECT_EQ(p->DelayMs, c.delay) << c.text;
  }
}

}  // namespace
}  // namespace qx::host
