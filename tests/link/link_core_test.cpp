/*
 * Checks the link's self-contained pieces: fixed-layout records whose text and number fields are
 * bounded by the record's size, the reply store that clears an area and copies a reply into it by
 * reply code, the rules for versions, folders, rights and launching, the packing of patient and
 * image records in both directions, and how each operation reports an unexpected failure. Records
 * are built with a size, filled with SetText or SetI32 and read back. Reply tests hand raw byte
 * buffers to ReplyStore::Accept and then inspect the stored areas, code, length and flag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/link_packing.h"
#include "link/link_records.h"
#include "link/link_results.h"
#include "link/link_rules.h"
#include "link/operation_failures.h"
#include "link/reply_store.h"

using namespace qx::link;

// A fresh patient record already holds 2244 in its first integer before any field is set.
TEST(LinkRecord, TextsAreCutToLeaveATerminatorAndReadOnlyInsideTheirField) {
  Record r(patient::kSize);
  EXPECT_EQ(r.I32(0), 2244);
  // Of 300 characters only 255 are kept and the 256th byte becomes the terminator, so kFName holds
  // 256 bytes.
  r.SetText(patient::kFName, std::string(300, 'x'));
  EXPECT_EQ(r.Text(patient::kFName), std::string(255, 'x'));
  EXPECT_EQ(r.Data()[patient::kFName.Offset + 255], 0);
  EXPECT_EQ(r.Text(patient::kLName), "");  // the neighbour is untouched

  // A field filled to its last byte by the host has no terminator: it is read to its end only.
  std::memset(r.Data() + patient::kId.Offset, 'A', patient::kId.Size);
  // Writing another field afterwards must leave kId's unterminated bytes as they were.
  r.SetText(patient::kFName, "Bo");
  EXPECT_EQ(r.Text(patient::kId), std::string(64, 'A'));

  // A shorter text clears what a longer one left behind.
  r.SetText(patient::kId, "7");
  EXPECT_EQ(r.Text(patient::kId), "7");
  // Byte 5 of kId was 'A' before, so SetText zeroes the whole field, not just the byte after the
  // text.
  EXPECT_EQ(r.Data()[patient::kId.Offset + 5], 0);
}

TEST(LinkRecord, FieldsOutsideTheRecordAreNeverTouched) {
  // An 8-byte record: every access below must stay within bytes 0 to 7.
  Record r(8);
  r.SetText(Field{4, 64}, "hello");
  // Only bytes 4 to 7 lie inside the record, so the field shrinks to 4 bytes: 3 characters and a
  // terminator.
  EXPECT_EQ(r.Text(Field{4, 64}), "hel");
  // An int at offset 6 would need bytes 6 to 9, so the write is dropped and the read gives 0.
  r.SetI32(6, 5);
  EXPECT_EQ(r.I32(6), 0);
  EXPECT_EQ(r.Text(Field{100, 4}), "");
  // A double at 4 needs bytes 4 to 11, past the end, so it is neither written nor read.
  r.SetF64(4, 1.0);
  EXPECT_EQ(r.F64(4), 0.0);
}

TEST(LinkRecord, ExtendedTextFieldsFollowTheLayout) {
  // The cases fit text fields 1 to 4 of 256 bytes from offset 88 and fields from 5 on of 1024
  // bytes from 1112: field 4 at 88 + 3 * 256 = 856, field 10 at 1112 + 5 * 1024 = 6232. Numbers 0
  // and 11 give the empty field {0, 0}.
  const std::vector<std::pair<int, Field>> cases = {{1, {88, 256}},     {4, {856, 256}}, {5, {1112, 1024}},
                                                    {10, {6232, 1024}}, {11, {0, 0}},    {0, {0, 0}}};
  for (auto [n, f] : cases) {
    EXPECT_EQ(ext::TextField(n).Offset, f.Offset) << n;
    EXPECT_EQ(ext::TextField(n).Size, f.Size) << n;
  }
}

namespace {
std::vector<unsigned char> Bytes(std::size_t n, unsigned char fill = 0) { return std::vector<unsigned char>(n, fill); }
// Writes a 4-byte int in the machine's byte order at a byte offset, as a host reply would carry
// it.
void PutI32(std::vector<unsigned char>& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }
}  // namespace

TEST(ReplyStore, IdentificationGivesWindowNameAndVersion) {
  auto b = Bytes(ident::kSize);
  // The window at offset 4 and the version parts at 8, 12 and 16 become Window and Version
  // "3.1.1199"; the name takes the 64 bytes from offset 20, so the fields end at byte 84.
  PutI32(b, 0, 84);
  PutI32(b, 4, 0x1234);
  PutI32(b, 8, 3);
  PutI32(b, 12, 1);
  PutI32(b, 16, 1199);
  std::memset(b.data() + 20, 'Q', 64);  // a name that fills its field
  ReplyStore s;
  s.Accept(kIdentify, b.data(), b.size());
  EXPECT_EQ(s.ReplyCode(), 1002u);
  EXPECT_EQ(s.Ident().Window, 0x1234u);
  EXPECT_EQ(s.Ident().Version, "3.1.1199");
  EXPECT_EQ(s.Ident().Name, std::string(64, 'Q'));

  // An identification shorter than its record is not taken (no version, no name to trust); a
  // long one is cut to the record.
  ReplyStore t;
  // 83 bytes is one short of those 84, so the reply code stays 0 and ReadIdentification gives
  // nothing.
  t.Accept(kIdentify, b.data(), 83);
  EXPECT_EQ(t.ReplyCode(), 0u);
  EXPECT_FALSE(ReadIdentification(b.data(), 83).has_value());
  auto big = Bytes(100000, 'z');
  t.Accept(kIdentify, big.data(), big.size());
  EXPECT_EQ(t.Ident().Name, std::string(64, 'z'));
  // ReplyLength reports the length received, not the part that was copied.
  EXPECT_EQ(t.ReplyLength(), 100000u);
}

TEST(ReplyStore, EveryAreaIsClearedBeforeAReplyIsCopiedIn) {
  // The login and extended records are also the requests: a short reply must not leave the
  // request's bytes (here the change-rights method, 1) where the result is read.
  ReplyStore s;
  // Fill both areas as a request would before its reply arrives.
  s.Login().SetI32(login::kResult, 1);
  s.Login().SetText(login::kPrefix, "Dr");
  s.Extended().SetI32(ext::kParam1, 1);
  s.Extended().SetText(ext::TextField(1), "42");
  auto shortReply = Bytes(8, 0);
  PutI32(shortReply, 0, 2144);
  // An 8-byte login reply: everything past byte 8 must read as zero afterwards, not as the
  // request's bytes.
  s.Accept(kLogin, shortReply.data(), shortReply.size());
  EXPECT_EQ(s.ReplyLength(), 8u);
  EXPECT_EQ(s.Login().I32(login::kResult), 0);
  EXPECT_EQ(s.Login().Text(login::kPrefix), "");
  // No data at all still sets the code 1500 and clears the extended area.
  s.Accept(kExtended, nullptr, 0);
  EXPECT_EQ(s.ReplyCode(), 1500u);
  EXPECT_EQ(s.ReplyLength(), 0u);
  EXPECT_EQ(s.Extended().I32(ext::kParam1), 0);
  EXPECT_EQ(s.Extended().Text(ext::TextField(1)), "");
  // Each area keeps its size field for the next request.
  EXPECT_EQ(s.Extended().I32(0), 26236);
}

TEST(ReplyStore, ImageRepliesNeedTheirExactSizeAndSetOnlyTheFlag) {
  struct Case {
    std::uint32_t code;
    std::size_t length;
    bool flag;
  };
  // Only exactly 388 bytes for kGetImage and exactly 1540 for kSearchImage raise the flag; shorter
  // or longer replies leave it false, and no case sets the reply code.
  const Case cases[] = {{kGetImage, 388, true},     {kGetImage, 387, false},    {kGetImage, 389, false},
                        {kSearchImage, 1540, true}, {kSearchImage, 388, false}, {kSearchImage, 30000, false}};
  for (const auto& c : cases) {
    ReplyStore s;
    auto b = Bytes(c.length, 'p');
    s.Accept(c.code, b.data(), b.size());
    EXPECT_EQ(s.ReplyFlag(), c.flag) << c.code << " " << c.length;
    EXPECT_EQ(s.ReplyCode(), 0u);
  }
}

TEST(ReplyStore, RecordsAreCopiedUpToTheirAreaAndUnknownCodesOnlyEndTheWait) {
  ReplyStore s;
  auto huge = Bytes(200000, 'h');
  // Each of these codes sets ReplyCode to itself and copies from the 200000 bytes only as much as
  // its area holds.
  for (std::uint32_t code : {1003u, 1016u, 1017u, 1018u, 1019u, 1020u, 1021u, 1500u}) {
    s.Accept(code, huge.data(), huge.size());
    EXPECT_EQ(s.ReplyCode(), code);
  }
  // Every copied byte is 'h' with no terminator, so each text reads to its field's end: 256
  // characters for kComments and kXml's whole Size.
  EXPECT_EQ(s.Patient().Text(patient::kComments), std::string(256, 'h'));
  EXPECT_EQ(s.Card().Text(card::kXml).size(), card::kXml.Size);

  // An unknown code is kept as the reply code but copies nothing.
  s.Accept(4711, huge.data(), huge.size());
  EXPECT_EQ(s.ReplyCode(), 4711u);
  s.ClearReplyCode();
  // kIgnored leaves the cleared reply code at 0.
  s.Accept(kIgnored, huge.data(), 4);
  EXPECT_EQ(s.ReplyCode(), 0u);
  // Null data with a length of 500 copies nothing, yet the patient area, full of 'h' from above,
  // is cleared.
  s.Accept(1016, nullptr, 500);  // no data at all
  EXPECT_EQ(s.Patient().Text(patient::kId), "");
}

TEST(ReplyStore, FindPatientReplyTellsFoundFromTheFlag) {
  ReplyStore s;
  auto b = Bytes(search::kSize);
  // Offset 68 is the first-name text and offset 580 the found flag, as the reads below show.
  std::memcpy(b.data() + 68, "Ada", 3);
  s.Accept(kFindPatient, b.data(), b.size());
  // Found follows the flag in the reply, not whether a name came back.
  EXPECT_FALSE(s.Found());
  PutI32(b, 580, 1);
  s.Accept(kFindPatient, b.data(), b.size());
  EXPECT_TRUE(s.Found());
  EXPECT_EQ(s.Search().Text(search::kFirst), "Ada");
}

TEST(LinkRules, TextOutLines) {
  // No arguments give the bare name; otherwise each argument follows " ; ", and empty ones keep
  // their place.
  EXPECT_EQ(TextOutLine("UserLogout", {}), "UserLogout");
  EXPECT_EQ(TextOutLine("FindPatient", {"12", "", ""}), "FindPatient ; 12 ;  ; ");
}

TEST(LinkRules, NewerVersionAvailable) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // The first version counts as newer when it equals or exceeds the second, compared by major,
  // then minor, then build: 3.1.1198 is one build short, while 3.2.0 wins on minor despite its
  // lower build.
  const Case cases[] = {{"3.1.1199", "3.1.1199", true},  {"3.1.1198", "3.1.1199", false},
                        {"3.1.1200", "3.1.1199", true},  {"3.2.0", "3.1.1199", true},
                        {"3.0.900", "3.1.1199", false},  {"4.0.0", "3.1.1199", true},
                        {"2.9.9999", "3.1.1199", false}, {"1.0.0", "3.1.1199", false}};
  for (const auto& c : cases) {
    auto r = NewerVersionAvailable(c.a, c.b);
    ASSERT_TRUE(r.has_value()) << c.a;
    EXPECT_EQ(*r, c.newer) << c.a << " vs " << c.b;
  }
  // A version without three parts, or an empty one, gives no answer.
  EXPECT_FALSE(NewerVersionAvailable("3.1", "3.1.1199").has_value());
  EXPECT_FALSE(NewerVersionAvailable("", "3.1.1199").has_value());
}

TEST(LinkRules, PatientFolderBuckets) {
  // Numbers are grouped by 500 under the root: 1234 / 500 = 2 and 2 * 500 = 1000, so "_1000"; 499
  // falls into "_0" and 500 into "_500".
  EXPECT_EQ(PatientFolder("D:\\Img", 1234), "D:\\Img\\_1000\\1234");
  EXPECT_EQ(PatientFolder("D:\\Img", 499), "D:\\Img\\_0\\499");
  EXPECT_EQ(PatientFolder("D:\\Img", 500), "D:\\Img\\_500\\500");
  // Number 0 or an empty root gives no folder.
  EXPECT_EQ(PatientFolder("D:\\Img", 0), "");
  EXPECT_EQ(PatientFolder("", 12), "");
}

TEST(LinkRules, RightsBits) {
  // 9 is 1 + 8: value 1 sets Edit and value 8 sets Admin; 256 sets only Ninth.
  Rights r = RightsFromBits(9);
  EXPECT_TRUE(r.Edit);
  EXPECT_TRUE(r.Admin);
  EXPECT_FALSE(r.Approve || r.Delete || r.Capture || r.Print || r.Export || r.Import || r.Ninth);
  EXPECT_TRUE(RightsFromBits(256).Ninth);
}

TEST(LinkRules, ExceptionListMatchesWholeNamesInAnyCase) {
  // Names are separated by zero bytes and end with two; the explicit length 15 keeps the embedded
  // zeros in the string.
  const std::string list("ws1\0Reception\0\0", 15);
  EXPECT_TRUE(ListNamesWorkstation(list, "WS1"));
  EXPECT_TRUE(ListNamesWorkstation(list, "reception"));
  EXPECT_FALSE(ListNamesWorkstation(list, "S1"));  // a name ending another one is not on the list
  EXPECT_FALSE(ListNamesWorkstation(list, "WS"));
  // A list holding only a space names no workstation.
  EXPECT_FALSE(ListNamesWorkstation(std::string(" "), "WS1"));
}

TEST(LinkRules, DevelopmentExecutablesAreNeverLaunched) {
  // A path with a ZOVARIDU or a DevAz folder gives an empty result; the other path comes back as
  // given.
  EXPECT_EQ(LaunchableExecutable("C:\\ZOVARIDU\\host.exe"), "");
  EXPECT_EQ(LaunchableExecutable("C:\\x\\DevAz\\host.exe"), "");
  EXPECT_EQ(LaunchableExecutable("C:\\Q3\\host.exe"), "C:\\Q3\\host.exe");
}

TEST(LinkRules, BringToFront) {
  // Mode 0 follows the flag, mode 1 gives true even with the flag false, and modes 2 and 7 give
  // false even with it true.
  EXPECT_TRUE(BringToFront(0, true));
  EXPECT_FALSE(BringToFront(0, false));
  EXPECT_TRUE(BringToFront(1, false));
  EXPECT_FALSE(BringToFront(2, true));
  EXPECT_FALSE(BringToFront(7, true));
}

// The packing both sides of the channel use: what one side writes, the other reads back
// field by field; the other ids travel only in the extended record.
TEST(LinkPacking, PatientRecordRoundTrip) {
  const PatientData p{"1001", "Ada", "Lind",  "F",          "Main St 1", "111",
                      "222",  "333", "ada@x", "1970-01-02", "note",      "X-9"};
  for (bool extended : {false, true}) {
    Record r(extended ? patient::kExSize : patient::kSize);
    PackPatient(r, p, extended);
    const PatientData back = ReadPatient(r, extended);
    EXPECT_EQ(back.PatID, p.PatID);
    EXPECT_EQ(back.FName, p.FName);
    EXPECT_EQ(back.LName, p.LName);
    EXPECT_EQ(back.Sex, p.Sex);
    EXPECT_EQ(back.Adress, p.Adress);
    EXPECT_EQ(back.TelOne, p.TelOne);
    EXPECT_EQ(back.TelTwo, p.TelTwo);
    EXPECT_EQ(back.Mobile, p.Mobile);
    EXPECT_EQ(back.Email, p.Email);
    EXPECT_EQ(back.Birthdate, p.Birthdate);
    EXPECT_EQ(back.Comments, p.Comments);
    // The plain layout reads OtherIDs as empty even though it was set.
    EXPECT_EQ(back.OtherIDs, extended ? p.OtherIDs : "") << extended;
    // Packing leaves the record's own size in its first integer, in both layouts.
    EXPECT_EQ(r.I32(0), static_cast<std::int32_t>(r.Size()));
  }
}

TEST(LinkPacking, ImageSearchRecordRoundTripLeavesTheOriginalPathToTheCaller) {
  ImageData d{"P17", "1001", "2024-06-30", "IO", "UL", "caries", "18 17", "70kV", "C:\\orig\\p17.tif"};
  Record r(imgsearch::kSize);
  // A text placed before packing survives it, so PackImageSearch leaves kOrgPath to the caller.
  r.SetText(imgsearch::kOrgPath, "kept");
  PackImageSearch(r, d);
  ImageData back = ReadImageSearch(r);
  EXPECT_EQ(back.OrgPath, "kept");
  back.OrgPath = d.OrgPath;
  EXPECT_EQ(back.PictureID, d.PictureID);
  EXPECT_EQ(back.PatientID, d.PatientID);
  EXPECT_EQ(back.Date, d.Date);
  EXPECT_EQ(back.ImageType, d.ImageType);
  EXPECT_EQ(back.ToothGroupName, d.ToothGroupName);
  EXPECT_EQ(back.Comment, d.Comment);
  EXPECT_EQ(back.ToothGroups, d.ToothGroups);
  EXPECT_EQ(back.Xraydata, d.Xraydata);
}

TEST(LinkPacking, ShortRecordsReadAsEmptyAndOverlongTextsKeepTheirNul) {
  // A record too short for the fields (a short reply) reads as empty texts, never past its end.
  const Record tiny(8);
  // The 8-byte record covers none of the fields, so every text reads empty.
  const PatientData p = ReadPatient(tiny, true);
  EXPECT_EQ(p.PatID, "");
  EXPECT_EQ(p.OtherIDs, "");
  EXPECT_EQ(ReadImageSearch(tiny).OrgPath, "");

  Record r(imgsearch::kSize);
  ImageData d;
  d.ToothGroupName = std::string(500, 't');  // field of 64 bytes
  PackImageSearch(r, d);
  // Of the 500 characters, 63 are kept and byte 63 of the field holds the terminator.
  EXPECT_EQ(ReadImageSearch(r).ToothGroupName, std::string(63, 't'));
  EXPECT_EQ(r.Data()[imgsearch::kToothGroupName.Offset + 63], 0);
}

// How each operation reports a failure it did not expect, with the texts callers see.
TEST(OperationFailures, EachOperationReportsAsItsCallersKnowIt) {
  // Number 7 with "Out of memory" is what CurrentError gives for std::bad_alloc in the next test.
  const CaughtError memory{kOutOfMemory, "Out of memory"};
  struct Case {
    const char* method;
    FailureReport report;
    const char* source;
    const char* text;
  };
  // The texts differ by method: "error 7", "error: 7" or "ERROR: 7", with the description after
  // \r\n or after a space. ShowPatient, AddPatient and ChangePatient report under their Ex names,
  // and UserLoginEx as "Userloginex". ResultOnly leaves source and text empty.
  const Case cases[] = {
      {"UserLogin", FailureReport::Raise, "QXLink.Appl.UserLogin", "QXLink.Appl.UserLogin error 7\r\nOut of memory"},
      {"UserLoginEx", FailureReport::Raise, "QXLink.Appl.Userloginex",
       "QXLink.Appl.Userloginex error 7\r\nOut of memory"},
      {"GetSelectedImageCard", FailureReport::Raise, "QXLink.Appl.GetSelectedImageCard",
       "QXLink.Appl.GetSelectedImageCard error: 7\r\nOut of memory"},
      {"ShowPatient", FailureReport::Raise, "QXLink.Appl.ShowPatientEx",
       "QXLink.Appl.ShowPatientEx error 7\r\nOut of memory"},
      {"AddPatient", FailureReport::Raise, "QXLink.Appl.AddPatientEx",
       "QXLink.Appl.AddPatientEx error 7\r\nOut of memory"},
      {"ChangePatient", FailureReport::Raise, "QXLink.Appl.ChangePatientEx",
       "QXLink.Appl.ChangePatientEx error 7\r\nOut of memory"},
      {"CloseApplication", FailureReport::Raise, "QXLink.Appl.CloseApplication",
       "QXLink.Appl.CloseApplication error 7\r\nOut of memory"},
      {"InitApplication", FailureReport::MessageBox, "", "QXLink.Appl.InitApplication error: 7 Out of memory"},
      {"FindImages", FailureReport::MessageBox, "", "FindImages: 7 Out of memory"},
      {"GetSelectedImageInfo", FailureReport::MessageBox, "", "GetSelectedImageInfo: 7 Out of memory"},
      {"GetImage", FailureReport::MessageBox, "", "GetImage: 7 Out of memory"},
      {"GetComputerOrClientName", FailureReport::MessageBox, "",
       "QXLink.GetComputerOrClientName ERROR: 7\r\nOut of memory"},
      {"FindPatient", FailureReport::ResultOnly, "", ""},
      {"GetCurrentPatient", FailureReport::ResultOnly, "", ""},
      {"GetCurrentPatientFolder", FailureReport::ResultOnly, "", ""},
      {"SearchImage", FailureReport::ResultOnly, "", ""},
      {"UserLogout", FailureReport::ResultOnly, "", ""},
      {"GetGeneralInfo", FailureReport::ResultOnly, "", ""},
  };
  for (const Case& c : cases) {
    const OperationFailure f = FailureOf(c.method, memory);
    EXPECT_EQ(f.Report, c.report) << c.method;
    EXPECT_EQ(f.Source, c.source) << c.method;
    EXPECT_EQ(f.Text, c.text) << c.method;
  }
  // Every other operation raises with its own name.
  for (const char* method : {"ShowObject", "ShowPatientEx", "AddPatientEx", "ChangePatientEx", "MWLQuery",
                             "UserGroupLogin", "GetSessionInfo", "GetRespPerson", "SetWindowState"}) {
    const OperationFailure f = FailureOf(method, memory);
    EXPECT_EQ(f.Report, FailureReport::Raise) << method;
    EXPECT_EQ(f.Source, std::string("QXLink.Appl.") + method);
  }
}

TEST(OperationFailures, TheCaughtErrorKeepsItsNumber) {
  // CurrentError is called inside the catch block, where the thrown exception is still the current
  // one; when nothing is thrown, a default CaughtError is returned.
  const auto caught = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return CurrentError();
    }
    return CaughtError{};
  };
  CaughtError e = caught([] { throw std::bad_alloc(); });
  EXPECT_EQ(e.Number, 7);
  EXPECT_EQ(e.Description, "Out of memory");
  // A LinkError keeps its own number, kSubscriptOutOfRange here, and its own text.
  e = caught([] { throw LinkError(kSubscriptOutOfRange, "no version"); });
  EXPECT_EQ(e.Number, 9);
  EXPECT_EQ(e.Description, "no version");
  // Any other standard exception, and a thrown non-exception such as an int, map to 5.
  e = caught([] { throw std::runtime_error("odd"); });
  EXPECT_EQ(e.Number, 5);
  e = caught([] { throw 42; });
  EXPECT_EQ(e.Number, 5);
}

TEST(LinkResults, HaveNames) {
  const struct {
    std::int32_t result;
    const char* name;
  } appl[] = {{kSuccess, "Success"},
              {kNothingFound, "NothingFound"},
              {kNoHost, "NoHost"},
              {kLogoutTimedOut, "MissingArgument/LogoutTimedOut"},  // one number, two meanings
              {kAnswerTimedOut, "WrongReply/AnswerTimedOut"},
              {kNotLoggedIn, "NotLoggedIn"},
              {kRaisedError, "RaisedError"},
              {-8, "Unknown"}};
  // A result with no name, such as -8 here or 0 among the init results, reads as "Unknown".
  for (const auto& c : appl) EXPECT_STREQ(ApplResultName(c.result), c.name) << c.result;
  const struct {
    std::int32_t result;
    const char* name;
  } init[] = {{kInitConnected, "Connected"},
              {kInitNoAnswer, "NoAnswer"},
              {kInitProviderMissing, "ProviderMissing"},
              {0, "Unknown"}};
  for (const auto& c : init) EXPECT_STREQ(InitResultName(c.result), c.name) << c.result;
}
