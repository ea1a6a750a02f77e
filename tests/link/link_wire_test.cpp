// The control channel's records, both ways, checked byte by byte against the hand-written tables
// of wire_tables.h: a host window in the test's own thread takes Appl's requests as raw bytes and
// answers with replies built from the same tables. It also answers short, empty and stray
// records, which must never read as results.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "common/win/window.h"
#include "link/appl.h"
#include "link/link_state.h"
#include "link/operation_failures.h"
#include "tests/link/link_test_support.h"
#include "tests/link/wire_tables.h"

using namespace qx::link;
using namespace qx::link::test;

namespace {

using Bytes = std::vector<unsigned char>;

// One record as it crosses the channel: the WM_COPYDATA dwData code and a copy of the payload
// bytes. It serves both for the requests the host receives and for the replies queued to send
// back.
struct Message {
  std::uint32_t Code;
  Bytes Data;
};

// The imaging host's main window as discovery finds it: it answers the control message with its
// identification and each request with the next reply queued for the request's code.
class WireHost : public qx::win::Window {
 public:
  // RegisterWindowMessageA gives every caller that registers the same name the same message id,
  // which is how HandleMessage recognises the control message; it returns 0 on failure. The
  // identification starts zero-filled with its size set, then gets this window's handle and the
  // dotted version.
  explicit WireHost(const std::string& version = "3.1.1198") : identification(kIdentificationRecord) {
    controlMessage_ = RegisterWindowMessageA("QuendrixControlInterface0");
    Create({"ThunderRT6MDIForm"}, "Quendrix 3", WS_OVERLAPPEDWINDOW, 0, {0, 0, 300, 200, nullptr});
    // The version must hold two dots. For "3.1.1198", a is 1 and b is 3, which gives major "3",
    // minor substr(2, 1) = "1" and revision "1198".
    const std::size_t a = version.find('.'), b = version.find('.', a + 1);
    // The window field is four bytes, so the handle is cast down to 32 bits. This is the handle
    // the connected side sends its requests to, as the identification test checks.
    identification.SetI32("window", static_cast<std::int32_t>(reinterpret_cast<UINT_PTR>(Handle())))
        .SetI32("major", std::stoi(version.substr(0, a)))
        .SetI32("minor", std::stoi(version.substr(a + 1, b - a - 1)))
        .SetI32("revision", std::stoi(version.substr(b + 1)))
        .SetText("name", "Quendrix 3");
  }

  // The next request with `code` is answered with `reply` (sent with `replyCode`, or `code`).
  void Queue(std::uint32_t code, const Bytes& reply, std::uint32_t replyCode = 0) {
    // A reply code of 0 means "same as the request", so Queue(1016, bytes) answers the next 1016
    // request with a 1016 record. Replies queue per code in order, so two Queue calls for one code
    // answer two successive requests.
    replies_[code].push_back(Message{replyCode ? replyCode : code, reply});
  }
  // Sends the record's bytes at full layout length; tests that need a cut or empty reply pass raw
  // Bytes instead.
  void Queue(std::uint32_t code, const WireRecord& reply) { Queue(code, reply.Bytes()); }

  // The last request received with `code`; fails the test when there is none.
  WireRecord Last(std::uint32_t code, const WireLayout& layout) const {
    // Searched newest first, so after several requests with one code this returns the latest. The
    // layout only names the fields. The returned record keeps the length that was received, which
    // may be shorter than the layout (a logout request is 0 bytes), and its accessors then throw
    // for fields past the end.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->Code == code) return WireRecord(layout, it->Data);
    }
    // ADD_FAILURE does not stop the test; the zero-filled record it returns lets the caller's own
    // expectations run and fail too.
    ADD_FAILURE() << "no request " << code;
    return WireRecord(layout);
  }
  // Counts every request received with the code, whether it was answered or not; tests use 0 to
  // prove an operation never reached the host.
  std::size_t Count(std::uint32_t code) const {
    std::size_t n = 0;
    for (const auto& r : requests) n += r.Code == code;
    return n;
  }

  // Public so a test can change name, version or window before connecting. It is sent afresh on
  // each control message, so changes made after construction still take effect.
  WireRecord identification;
  // Every WM_COPYDATA received, in arrival order, including those that had no reply queued.
  std::vector<Message> requests;

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    // The zero check keeps a failed registration from making the window answer message 0. The
    // control message carries the asking window's handle in wParam, and the identification goes
    // back to it under code 1002.
    if (msg == controlMessage_ && controlMessage_ != 0) {
      Send(reinterpret_cast<HWND>(wp), 1002, identification.Bytes());
      return 0;
    }
    if (msg == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      const auto* data = static_cast<const unsigned char*>(cds->lpData);
      const auto code = static_cast<std::uint32_t>(cds->dwData);
      // A sender with no payload may pass a null lpData; that is stored as an empty request and is
      // not read.
      requests.push_back(Message{code, data ? Bytes(data, data + cds->cbData) : Bytes()});
      // operator[] creates an empty queue for a code that was never queued; such a request is
      // recorded but gets no reply.
      auto& queue = replies_[code];
      if (!queue.empty()) {
        // Copied out before pop_front destroys the queued element.
        const Message reply = queue.front();
        queue.pop_front();
        // When the requesting window belongs to this thread, SendMessageA calls its procedure
        // directly, so the reply is delivered before this handler returns.
        Send(reinterpret_cast<HWND>(wp), reply.Code, reply.Data);
      }
      return TRUE;
    }
    return Window::HandleMessage(msg, wp, lp);
  }
  void Send(HWND to, std::uint32_t code, const Bytes& data) {
    // An empty reply goes out with a null pointer and a count of 0, which is how the zero-length
    // cases reach the connected side. The structure lives on the stack, which holds because
    // SendMessageA does not return until the receiver has handled the message.
    COPYDATASTRUCT cds{code, static_cast<DWORD>(data.size()),
                       data.empty() ? nullptr : const_cast<unsigned char*>(data.data())};
    // WM_COPYDATA's wParam names the sending window; here it is the host's own handle.
    SendMessageA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()), reinterpret_cast<LPARAM>(&cds));
  }

  UINT controlMessage_ = 0;
  // One FIFO per request code. ExtendedCommandRecords queues two replies for 1500 before one call:
  // the first answers the session check and the second answers the command.
  std::map<std::uint32_t, std::deque<Message>> replies_;
};

// A plain window of the test that counts the records sent to it.
class Decoy : public qx::win::Window {
 public:
  // Its handle is what a stray identification names. received counts its WM_COPYDATA records, so a
  // test can prove that none reached it.
  Decoy() { Create({"QxWireDecoy"}, "decoy", WS_OVERLAPPED, 0, {0, 0, 10, 10, nullptr}); }
  int received = 0;

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_COPYDATA) {
      ++received;
      return TRUE;
    }
    return Window::HandleMessage(msg, wp, lp);
  }
};

// Appl on a manual clock: waits that run into their limit end at once.
struct Link {
  // fakes is declared before appl, so it is built before fakes.Services() is passed to Appl.
  Link() : appl(fakes.Services()) { fakes.clock.step = 100; }
  // name and version are in and out. On a connection InitApplication overwrites them with the
  // host's name and dotted version, as the identification test shows. Here they are dropped and
  // only the result is kept.
  std::int32_t Connect() {
    std::string name, version = "NoLaunch";
    return appl.InitApplication(name, version);
  }
  Fakes fakes;
  Appl appl;
};

// A reply to the session request (command 3). As ExtendedCommandRecords shows, p2 becomes the user
// id, p3 the logged-in flag and text5 the login name. With false both numbers are 0 and the login
// text stays empty.
WireRecord SessionReply(bool loggedIn) {
  WireRecord r(kExtendedCommandRecord);
  r.SetI32("command", 3).SetI32("p1", 1).SetI32("p2", loggedIn ? 7 : 0).SetI32("p3", loggedIn ? 1 : 0);
  if (loggedIn) r.SetText("text5", "anna");
  return r;
}

// wParam is 0: the record comes from no window, outside any request, and goes straight into the
// link's receiving window.
void SendStray(HWND link, std::uint32_t code, const Bytes& data) {
  COPYDATASTRUCT cds{code, static_cast<DWORD>(data.size()), const_cast<unsigned char*>(data.data())};
  SendMessageA(link, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

}  // namespace

// Each field must start at or after the end of the one before it, and the last field must end
// exactly at the record size. Gaps are allowed: in the extended command record float ends at 32
// and date starts at 56, while unused ends at 7256 + 18980 = 26236.
TEST(WireTables, FieldsLieInsideTheirRecordInOrderWithoutOverlap) {
  for (const WireLayout* l :
       {&kIdentificationRecord, &kPatientSearchRecord, &kPatientRecord, &kExtendedPatientRecord,
        &kImageInformationRecord, &kImageSearchRecord, &kImageCardRecord, &kLoginRecord, &kExtendedCommandRecord}) {
    std::size_t end = 0;
    for (const WireField& f : l->Fields) {
      EXPECT_GE(f.Offset, end) << l->Name << " " << f.Name;
      end = f.Offset + f.Size;
    }
    EXPECT_EQ(end, l->Size) << l->Name;
  }
}

// The identification is changed before connecting, so the returned version "4.2.77" is built from
// major, minor and revision. GetCurrentPatient gets no reply, but its 1016 request must still
// arrive at this host's window, the one the identification named.
TEST(Wire, IdentificationGivesNameVersionAndTheWindowRequestsGoTo) {
  WireHost host;
  host.identification.SetI32("major", 4).SetI32("minor", 2).SetI32("revision", 77).SetText("name", "Quendrix 4");
  Link link;
  std::string name, version = "NoLaunch";
  ASSERT_EQ(link.appl.InitApplication(name, version), kInitConnected);
  EXPECT_EQ(name, "Quendrix 4");
  EXPECT_EQ(version, "4.2.77");
  PatientData p;
  link.appl.GetCurrentPatient(p);
  EXPECT_EQ(host.Count(1016), 1u);
}

TEST(Wire, PatientRecords) {
  WireHost host;
  Link link;
  ASSERT_EQ(link.Connect(), kInitConnected);

  // Each text is "v-" plus its field name, so any field read from the wrong offset shows up by
  // name.
  WireRecord current(kPatientRecord);
  const char* names[] = {"ID",  "FName", "LName",  "Adress",    "TelOne",  "TelTwo",
                         "Sex", "Email", "Mobile", "Birthdate", "Comments"};
  for (const char* n : names) current.SetText(n, std::string("v-") + n);
  host.Queue(1016, current);
  PatientData p;
  ASSERT_EQ(link.appl.GetCurrentPatient(p), kSuccess);
  const WireRecord asked = host.Last(1016, kPatientRecord);
  // The current-patient request is a full 2244-byte patient record with its size field set and its
  // texts empty.
  EXPECT_EQ(asked.Length(), 2244u);
  EXPECT_EQ(asked.I32("size"), 2244);
  EXPECT_TRUE(asked.Zero("ID") && asked.Zero("Comments"));
  const std::vector<std::pair<const std::string*, const char*>> read = {
      {&p.PatID, "ID"},      {&p.FName, "FName"},         {&p.LName, "LName"},      {&p.Adress, "Adress"},
      {&p.TelOne, "TelOne"}, {&p.TelTwo, "TelTwo"},       {&p.Sex, "Sex"},          {&p.Email, "Email"},
      {&p.Mobile, "Mobile"}, {&p.Birthdate, "Birthdate"}, {&p.Comments, "Comments"}};
  for (const auto& [value, field] : read) EXPECT_EQ(*value, std::string("v-") + field);

  // The search reply carries the first and last name in text2 and text3 and a found count of 1;
  // the request carries only the id.
  host.Queue(1003, WireRecord(kPatientSearchRecord)
                       .SetText("id", "P1")
                       .SetText("text2", "Ada")
                       .SetText("text3", "Lind")
                       .SetI32("found", 1));
  std::string first, last;
  ASSERT_EQ(link.appl.FindPatient("P1", first, last), kSuccess);
  EXPECT_EQ(first + " " + last, "Ada Lind");
  const WireRecord search = host.Last(1003, kPatientSearchRecord);
  EXPECT_EQ(search.Length(), 584u);
  EXPECT_EQ(search.I32("size"), 584);
  EXPECT_EQ(search.Text("id"), "P1");

  host.Queue(1016, WireRecord(kPatientRecord).SetText("ID", "P1"));
  EXPECT_EQ(link.appl.ShowPatientEx("P1", 2), kSuccess);
  // ShowPatientEx sends code 1004 in the patient-search layout, with its option written as decimal
  // text into text2.
  const WireRecord show = host.Last(1004, kPatientSearchRecord);
  EXPECT_EQ(show.Length(), 584u);
  EXPECT_EQ(show.Text("id"), "P1");
  EXPECT_EQ(show.Text("text2"), "2");

  // PatientData's member order is not the wire order: Sex is fourth here but seventh on the wire,
  // and Mobile comes before Email. Only a field-by-field copy passes the checks below. The last
  // value goes to OtherIDs.
  const PatientData sent{"P9", "Cy", "Dahl", "M", "Road 2", "111", "222", "0701", "cy@x", "1980-02-03", "note", "X-9"};
  struct SendCase {
    bool change, extended;
    std::uint32_t code;
  };
  // change picks the second code of each pair and extended picks the 3524-byte layout: 1005 is
  // new, 1006 change, 1007 extended new and 1008 extended change.
  for (const SendCase& c : {SendCase{false, true, 1007}, SendCase{true, true, 1008}, SendCase{false, false, 1005},
                            SendCase{true, false, 1006}}) {
    ASSERT_EQ(link.appl.SendPatient(sent, c.change, c.extended), kSuccess) << c.code;
    const WireRecord r = host.Last(c.code, c.extended ? kExtendedPatientRecord : kPatientRecord);
    EXPECT_EQ(r.Length(), c.extended ? 3524u : 2244u) << c.code;
    EXPECT_EQ(r.I32("size"), static_cast<std::int32_t>(r.Length())) << c.code;
    EXPECT_EQ(r.Text("ID"), "P9");
    EXPECT_EQ(r.Text("FName"), "Cy");
    EXPECT_EQ(r.Text("LName"), "Dahl");
    EXPECT_EQ(r.Text("Adress"), "Road 2");
    EXPECT_EQ(r.Text("TelOne"), "111");
    EXPECT_EQ(r.Text("TelTwo"), "222");
    EXPECT_EQ(r.Text("Sex"), "M");
    EXPECT_EQ(r.Text("Email"), "cy@x");
    EXPECT_EQ(r.Text("Mobile"), "0701");
    EXPECT_EQ(r.Text("Birthdate"), "1980-02-03");
    EXPECT_EQ(r.Text("Comments"), "note");
    if (c.extended) {
      // In the extended record the other ids travel in OtherIDs, while Extra must stay all zero.
      EXPECT_EQ(r.Text("OtherIDs"), "X-9");
      EXPECT_TRUE(r.Zero("Extra"));
    }
  }
}

TEST(Wire, ImageRecords) {
  WireHost host;
  Link link;
  ASSERT_EQ(link.Connect(), kInitConnected);

  // GetImage's path is in and out. The request carries it in path and the temp folder in third,
  // and the reply's third replaces it.
  host.Queue(1010, WireRecord(kImageInformationRecord).SetText("third", "C:\\img\\P1.tif"));
  std::string path = "D:\\orig";
  ASSERT_EQ(link.appl.GetImage("P1", "C:\\t", path), kSuccess);
  EXPECT_EQ(path, "C:\\img\\P1.tif");
  const WireRecord get = host.Last(1010, kImageInformationRecord);
  EXPECT_EQ(get.Length(), 388u);
  EXPECT_EQ(get.I32("size"), 388);
  EXPECT_EQ(get.Text("id"), "P1");
  EXPECT_EQ(get.Text("path"), "D:\\orig");
  // The temp folder goes out with a trailing backslash added: "C:\t" becomes "C:\t\".
  EXPECT_EQ(get.Text("third"), "C:\\t\\");

  WireRecord found(kImageSearchRecord);
  // Every field gets "i-" plus its name, so a mixed-up mapping shows by name. The record is reused
  // as the 1017 reply below.
  for (const char* n :
       {"patient", "picture", "date", "toothgroups", "type", "comment", "orgpath", "groupname", "xray"}) {
    found.SetText(n, std::string("i-") + n);
  }
  host.Queue(1012, found);
  ImageData img;
  ASSERT_EQ(link.appl.SearchImage("PAT", "2024-05-01", img), kSuccess);
  // SearchImage asks with the 388-byte image-information layout (patient id in id, date text in
  // path), but its 1012 reply is read as a 1540-byte image-search record.
  const WireRecord search = host.Last(1012, kImageInformationRecord);
  EXPECT_EQ(search.Length(), 388u);
  EXPECT_EQ(search.Text("id"), "PAT");
  EXPECT_EQ(search.Text("path"), "2024-05-01");
  EXPECT_EQ(img.PictureID, "i-picture");
  EXPECT_EQ(img.Date, "i-date");
  EXPECT_EQ(img.ImageType, "i-type");
  EXPECT_EQ(img.ToothGroupName, "i-groupname");
  EXPECT_EQ(img.Comment, "i-comment");
  EXPECT_EQ(img.ToothGroups, "i-toothgroups");
  EXPECT_EQ(img.Xraydata, "i-xray");

  // The aggregate order is picture, patient, date, type, group name, comment, tooth groups, x-ray
  // data, original path.
  const ImageData filter{"PIC", "PAT", "", "IO", "Molars", "caries", "18 17", "70kV", ""};
  // No reply is queued for 1015, so the call ends in kNothingFound, while its request is still
  // checked below.
  EXPECT_EQ(link.appl.FindImages(filter, "", "2024-06-30"), kNothingFound);
  const WireRecord find = host.Last(1015, kImageSearchRecord);
  EXPECT_EQ(find.Length(), 1540u);
  EXPECT_EQ(find.I32("size"), 1540);
  EXPECT_EQ(find.Text("picture"), "PIC");
  EXPECT_EQ(find.Text("patient"), "PAT");
  // The two dates are joined by " #"; with an empty first date the field reads " #2024-06-30".
  EXPECT_EQ(find.Text("date"), " #2024-06-30");
  EXPECT_EQ(find.Text("type"), "IO");
  EXPECT_EQ(find.Text("groupname"), "Molars");
  EXPECT_EQ(find.Text("comment"), "caries");
  EXPECT_EQ(find.Text("toothgroups"), "18 17");
  EXPECT_EQ(find.Text("xray"), "70kV");

  host.Queue(1017, found);
  // Only OrgPath is set. It goes out in orgpath, and the reply's fields then replace the fields of
  // selected.
  ImageData selected{"", "", "", "", "", "", "", "", "C:\\asked"};
  ASSERT_EQ(link.appl.GetSelectedImageInfo(selected), kSuccess);
  EXPECT_EQ(host.Last(1017, kImageSearchRecord).Text("orgpath"), "C:\\asked");
  EXPECT_EQ(host.Last(1017, kImageSearchRecord).Length(), 1540u);
  EXPECT_EQ(selected.PatientID, "i-patient");
  EXPECT_EQ(selected.OrgPath, "i-orgpath");
  EXPECT_EQ(selected.Xraydata, "i-xray");

  host.Queue(1018, WireRecord(kImageCardRecord)
                       .SetI32("cardid", 9)
                       .SetText("patient", "PAT2")
                       .SetText("xml", "<card/>")
                       .SetText("path", "C:\\card"));
  std::int32_t cardId = 5;
  std::string patient = "PAT", xml = "<x/>", cardPath = "p";
  // Card id, patient, xml and path go out as given and come back replaced by the reply; the two
  // flags go out as 16-bit 1 and 0.
  ASSERT_EQ(link.appl.GetSelectedImageCard(cardId, patient, xml, cardPath, true, false), kSuccess);
  const WireRecord card = host.Last(1018, kImageCardRecord);
  EXPECT_EQ(card.Length(), 20336u);
  EXPECT_EQ(card.I32("size"), 20336);
  EXPECT_EQ(card.I32("cardid"), 5);
  EXPECT_EQ(card.Text("patient"), "PAT");
  EXPECT_EQ(card.Text("xml"), "<x/>");
  EXPECT_EQ(card.Text("path"), "p");
  EXPECT_EQ(card.I16("getimages"), 1);
  EXPECT_EQ(card.I16("getoriginals"), 0);
  EXPECT_EQ(cardId, 9);
  EXPECT_EQ(patient, "PAT2");
  EXPECT_EQ(xml, "<card/>");
  EXPECT_EQ(cardPath, "C:\\card");
}

TEST(Wire, LoginRecords) {
  WireHost host;
  Link link;
  ASSERT_EQ(link.Connect(), kInitConnected);

  LoginData d;
  d.LoginName = "anna";
  d.Password = "pw";
  d.AdminLoginName = "boss";
  d.AdminPassword = "bpw";
  d.UserPrefix = "Dr";
  d.UserFirstname = "Anna";
  d.UserLastname = "Berg";
  d.WorkstationName = "WS7";
  d.ChangeRightsMethod = 2;
  // The other flags stay false, as the flag table below checks.
  d.Approve = d.Delete = d.Export = d.Capture = true;
  host.Queue(1019, WireRecord(kLoginRecord)
                       .SetI32("result", 1)
                       .SetText("prefix", "Prof")
                       .SetText("first", "A.")
                       .SetText("last", "B."));
  // With a result of 1, the reply's prefix, first name and last name replace the ones that were
  // sent.
  ASSERT_EQ(link.appl.Login(LoginKind::Flags, d), kSuccess);
  EXPECT_EQ(d.UserPrefix + " " + d.UserFirstname + " " + d.UserLastname, "Prof A. B.");
  WireRecord r = host.Last(1019, kLoginRecord);
  EXPECT_EQ(r.Length(), 2144u);
  EXPECT_EQ(r.I32("size"), 2144);
  EXPECT_EQ(r.Text("name"), "anna");
  EXPECT_EQ(r.Text("password"), "pw");
  EXPECT_EQ(r.Text("adminname"), "boss");
  EXPECT_EQ(r.Text("adminpassword"), "bpw");
  EXPECT_EQ(r.Text("prefix"), "Dr");
  EXPECT_EQ(r.Text("first"), "Anna");
  EXPECT_EQ(r.Text("last"), "Berg");
  EXPECT_EQ(r.Text("workstation"), "WS7");
  EXPECT_EQ(r.I32("result"), 2);  // the change-rights method travels in the result field
  // Each right travels as a 16-bit 0 or 1, in the wire order admin, approve, delete, edit, print,
  // export, import, capture.
  const std::vector<std::pair<const char*, int>> flags = {{"approve", 1}, {"edit", 0},   {"delete", 1},  {"print", 0},
                                                          {"export", 1},  {"import", 0}, {"capture", 1}, {"admin", 0}};
  for (const auto& [field, value] : flags) EXPECT_EQ(r.I16(field), value) << field;

  LoginData ex;
  ex.LoginName = "anna";
  ex.Rights = 256 + 8 + 1;  // ninth, admin, edit
  host.Queue(1019, WireRecord(kLoginRecord).SetI32("result", 1));
  ASSERT_EQ(link.appl.Login(LoginKind::Bits, ex), kSuccess);
  r = host.Last(1019, kLoginRecord);
  // With the bits kind the whole mask goes in lrights, and each bit also sets its flag: 1 sets
  // edit, 8 admin and 256 ninth, while every other flag stays 0.
  EXPECT_EQ(r.I32("lrights"), 265);
  EXPECT_EQ(r.I16("ninth"), 1);
  EXPECT_EQ(r.I16("edit"), 1);
  EXPECT_EQ(r.I16("admin"), 1);
  EXPECT_EQ(r.I16("approve") + r.I16("delete") + r.I16("print") + r.I16("export") + r.I16("import") + r.I16("capture"),
            0);

  LoginData group;
  group.LoginName = "anna";
  group.UserGroup = "Staff";
  // The group kind uses its own code, 1021, and puts the user group in the group field.
  host.Queue(1021, WireRecord(kLoginRecord).SetI32("result", 1));
  ASSERT_EQ(link.appl.Login(LoginKind::Group, group), kSuccess);
  EXPECT_EQ(host.Last(1021, kLoginRecord).Text("group"), "Staff");
  EXPECT_EQ(host.Last(1021, kLoginRecord).Length(), 2144u);

  host.Queue(1020, WireRecord(kLoginRecord).SetI32("result", 1));
  EXPECT_EQ(link.appl.UserLogout(), kSuccess);
  // The logout request carries no bytes at all.
  EXPECT_EQ(host.Last(1020, kLoginRecord).Length(), 0u);
}

TEST(Wire, ExtendedCommandRecords) {
  // The only difference from the default host is revision 1199 instead of 1198.
  WireHost host("3.1.1199");  // a host with sessions: every checked operation asks for the session first
  Link link;
  ASSERT_EQ(link.Connect(), kInitConnected);

  WireRecord session(kExtendedCommandRecord);
  // p2, p3, p4 and float become UserID, IsLoggedIn, LoginMethod and Rights. text2 to text8 become
  // prefix, first name, last name, login, group, workstation and Extra, in that order.
  session.SetI32("p1", 1).SetI32("p2", 7).SetI32("p3", 1).SetI32("p4", 2).SetF64("float", 9.0);
  for (int t = 2; t <= 8; ++t) session.SetText(("text" + std::to_string(t)).c_str(), "s" + std::to_string(t));
  host.Queue(1500, session);
  SessionData s;
  // Extra goes out in the request's text6 and is replaced by the reply's text8.
  s.Extra = "x";
  ASSERT_EQ(link.appl.GetSessionInfo(s), kSuccess);
  WireRecord r = host.Last(1500, kExtendedCommandRecord);
  EXPECT_EQ(r.Length(), 26236u);
  EXPECT_EQ(r.I32("size"), 26236);
  EXPECT_EQ(r.I32("command"), 3);
  EXPECT_EQ(r.Text("text6"), "x");
  EXPECT_EQ(s.UserID, 7);
  EXPECT_TRUE(s.IsLoggedIn);
  EXPECT_EQ(s.LoginMethod, 2);
  EXPECT_EQ(s.Rights, 9);
  EXPECT_EQ(s.UserPrefix + s.UserFirstname + s.UserLastname + s.UserLogin + s.UserGroup + s.WorkstationName + s.Extra,
            "s2s3s4s5s6s7s8");

  // Two replies are queued: the session check is answered first, then the command. Last returns
  // the command request, the newer of the two.
  host.Queue(1500, SessionReply(true));
  host.Queue(1500, WireRecord(kExtendedCommandRecord).SetI32("p1", 1));
  ASSERT_EQ(link.appl.ShowObject(3, 17, "uid-1", 2), kSuccess);
  r = host.Last(1500, kExtendedCommandRecord);
  EXPECT_EQ(r.I32("command"), 2);
  // The object type goes to p1, 17 to p2, the last argument to p3 and the uid to text1. A reply p1
  // of 1 counts as success.
  EXPECT_EQ(r.I32("p1"), 3);
  EXPECT_EQ(r.I32("p2"), 17);
  EXPECT_EQ(r.I32("p3"), 2);
  EXPECT_EQ(r.Text("text1"), "uid-1");

  host.Queue(1500, SessionReply(true));
  host.Queue(1500, WireRecord(kExtendedCommandRecord).SetText("text1", "4"));
  // The result is the count read as decimal text from the reply's text1.
  ASSERT_EQ(link.appl.MWLQuery("PAT", "Ada Lind", "ACC", "PROC", 45000.5, "AE1", "IO"), 4);
  r = host.Last(1500, kExtendedCommandRecord);
  // The command is 0. The texts take the third, last, first, second, fourth and sixth arguments in
  // that order, and the number goes into date as a double.
  EXPECT_EQ(r.I32("command"), 0);
  EXPECT_EQ(r.Text("text1"), "ACC");
  EXPECT_EQ(r.Text("text2"), "IO");
  EXPECT_EQ(r.Text("text3"), "PAT");
  EXPECT_EQ(r.Text("text4"), "Ada Lind");
  EXPECT_EQ(r.Text("text5"), "PROC");
  EXPECT_EQ(r.Text("text6"), "AE1");
  EXPECT_EQ(r.F64("date"), 45000.5);

  WireRecord person(kExtendedCommandRecord);
  // p2 and p3 become ID and Type, and text1 to text8 become the names, contact data, GUID and
  // login name in the order checked below.
  person.SetI32("p1", 1).SetI32("p2", 42).SetI32("p3", 3);
  for (int t = 1; t <= 8; ++t) person.SetText(("text" + std::to_string(t)).c_str(), "r" + std::to_string(t));
  host.Queue(1500, SessionReply(true));
  host.Queue(1500, person);
  RespPerson rp;
  ASSERT_EQ(link.appl.GetRespPerson(rp), kSuccess);
  EXPECT_EQ(host.Last(1500, kExtendedCommandRecord).I32("command"), 1);
  EXPECT_EQ(rp.ID, 42);
  EXPECT_EQ(rp.Type, 3);
  EXPECT_EQ(rp.Shortname + rp.Firstname + rp.Lastname + rp.Prefix + rp.ContactInfo + rp.EMail + rp.GUID + rp.Loginname,
            "r1r2r3r4r5r6r7r8");
}

// A reply that is too short to carry the field an operation reads its result from is a wrong
// reply: neither the request's own bytes nor an earlier reply may show through.
TEST(Wire, ShortRepliesAreNeverReadAsResults) {
  struct Case {
    const char* what;
    std::uint32_t code;
    std::size_t length;
    std::int32_t expected;
  };
  // The lengths sit on field edges. The login result is bytes 1604 to 1607, so 1607 cuts it and
  // 1608 holds it. ShowObject's p1 is bytes 8 to 11, so 11 fails and 12 succeeds. MWLQuery's text1
  // ends at 344, so 343 cuts it. An empty reply yields kNothingFound for some operations and
  // kWrongReply for others.
  const Case cases[] = {
      {"UserLogin", 1019, 0, kNothingFound},
      {"UserLogin", 1019, 8, kNothingFound},
      {"UserLogin", 1019, 1607, kNothingFound},
      {"UserLogin", 1019, 1608, kSuccess},
      {"ShowObject", 1500, 0, kWrongReply},
      {"ShowObject", 1500, 11, kWrongReply},
      {"ShowObject", 1500, 12, kSuccess},
      {"MWLQuery", 1500, 0, kNothingFound},
      {"MWLQuery", 1500, 343, kNothingFound},
      {"GetRespPerson", 1500, 0, kNothingFound},
      {"FindPatient", 1003, 100, kWrongReply},
      {"GetCurrentPatient", 1016, 0, kWrongReply},
      {"GetSelectedImageInfo", 1017, 50, kWrongReply},
      {"GetSelectedImageCard", 1018, 50, kWrongReply},
  };
  for (const Case& c : cases) {
    // A fresh host and Appl for each case keep one case's queued replies from answering another.
    WireHost host;
    Link link;
    ASSERT_EQ(link.Connect(), kInitConnected);
    const std::string what = std::string(c.what) + " " + std::to_string(c.length);
    // A full reply that would be read as success, cut to the length of the case.
    Bytes full;
    switch (c.code) {
      case 1019: full = WireRecord(kLoginRecord).SetI32("result", 1).Bytes(); break;
      // text1 "42" matters for MWLQuery: its request puts "42" in the same field, so if the
      // request's own bytes were read as the reply, the count would come out as 42.
      case 1500: full = WireRecord(kExtendedCommandRecord).SetI32("p1", 1).SetText("text1", "42").Bytes(); break;
      case 1003: full = WireRecord(kPatientSearchRecord).SetText("text2", "Ada").SetI32("found", 1).Bytes(); break;
      case 1016: full = WireRecord(kPatientRecord).SetText("ID", "P1").Bytes(); break;
      case 1017: full = WireRecord(kImageSearchRecord).SetText("picture", "P1").Bytes(); break;
      case 1018: full = WireRecord(kImageCardRecord).SetText("patient", "P1").Bytes(); break;
    }
    if (std::string(c.what) == "GetRespPerson") {
      // An earlier full answer must not be read again.
      host.Queue(1500, full);
      RespPerson earlier;
      ASSERT_EQ(link.appl.GetRespPerson(earlier), kSuccess);
    }
    // The full reply is cut to the case's length; at 0 the host sends a null payload.
    host.Queue(c.code, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.length)));
    // 99 matches no expected code, so a branch that left the result unset fails.
    std::int32_t result = 99;
    std::string a, b, e, f;
    if (c.code == 1019) {
      LoginData d;
      d.LoginName = "anna";
      d.ChangeRightsMethod = 1;  // OverwriteWithDefaults: 1, like a success
      result = link.appl.Login(LoginKind::Flags, d);
    } else if (std::string(c.what) == "ShowObject") {
      result = link.appl.ShowObject(1, 5, "", 2);  // otSeries: 1, like a success
    } else if (std::string(c.what) == "MWLQuery") {
      result = link.appl.MWLQuery("", "", "42", "", 0, "", "");  // the accession number reads as a count
    } else if (c.code == 1500) {
      RespPerson p;
      result = link.appl.GetRespPerson(p);
    } else if (c.code == 1003) {
      result = link.appl.FindPatient("P1", a, b);
    } else if (c.code == 1016) {
      PatientData p;
      result = link.appl.GetCurrentPatient(p);
    } else if (c.code == 1017) {
      ImageData i;
      result = link.appl.GetSelectedImageInfo(i);
    } else {
      std::int32_t id = 0;
      result = link.appl.GetSelectedImageCard(id, a, e, f, false, false);
    }
    EXPECT_EQ(result, c.expected) << what;
  }
}

TEST(Wire, AShortSessionReplyNeverShowsAnEarlierUser) {
  WireHost host("3.1.1199");
  Link link;
  ASSERT_EQ(link.Connect(), kInitConnected);
  host.Queue(1500, SessionReply(true));
  SessionData s;
  // A full session reply first logs a user in, so a later short reply could show that user.
  ASSERT_EQ(link.appl.GetSessionInfo(s), kSuccess);
  ASSERT_TRUE(s.IsLoggedIn);
  // 0 bytes hold no field, 12 bytes end before p2, and 19 bytes cut p3 (bytes 16 to 19). Each must
  // give kNothingFound and leave a fresh SessionData logged out.
  for (std::size_t length : {0, 12, 19}) {
    const Bytes full = SessionReply(true).Bytes();
    host.Queue(1500, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
    SessionData again;
    EXPECT_EQ(link.appl.GetSessionInfo(again), kNothingFound) << length;
    EXPECT_FALSE(again.IsLoggedIn) << length;
    EXPECT_EQ(again.UserLogin, "") << length;
  }
}

TEST(Wire, AnIdentificationOutsideDiscoveryIsIgnored) {
  WireHost host;
  Link link;
  ASSERT_EQ(link.Connect(), kInitConnected);
  Decoy decoy;
  // A copy of the real identification that differs only in the window it names.
  WireRecord stray = host.identification;
  stray.SetI32("window", static_cast<std::int32_t>(reinterpret_cast<UINT_PTR>(decoy.Handle())));
  SendStray(link.appl.LinkHandle(), 1002, stray.Bytes());

  // Passwords are set so that a request sent to the decoy would carry them. The login must still
  // go to the host exactly once and nothing to the decoy.
  LoginData d;
  d.LoginName = "anna";
  d.Password = "secret";
  d.AdminPassword = "admin secret";
  host.Queue(1019, WireRecord(kLoginRecord).SetI32("result", 1));
  EXPECT_EQ(link.appl.Login(LoginKind::Flags, d), kSuccess);
  EXPECT_EQ(decoy.received, 0) << "the passwords went to the window the stray record named";
  EXPECT_EQ(host.Count(1019), 1u);
}

TEST(Wire, AnIdentificationNamingAWindowOfAProcessNeverAskedIsIgnored) {
  WireHost host;
  // The desktop window belongs to another process, which discovery did not notify.
  host.identification.SetI32("window", static_cast<std::int32_t>(reinterpret_cast<UINT_PTR>(GetDesktopWindow())));
  Link link;
  // The host answers, but its identification names a window of another process, so InitApplication
  // reports no answer.
  EXPECT_EQ(link.Connect(), kInitNoAnswer);
}

TEST(Wire, EveryObjectOfTheThreadAsksTheConnectedHostForItsSession) {
  WireHost host("3.1.1199");
  Link first;
  ASSERT_EQ(first.Connect(), kInitConnected);
  // A second object that never ran InitApplication shares the host window, and its version.
  Link second;
  // The second object's session request goes to the host the first one connected to, exactly once.
  host.Queue(1500, SessionReply(false));
  SessionData s;
  EXPECT_EQ(second.appl.GetSessionInfo(s), kSuccess);
  EXPECT_FALSE(s.IsLoggedIn);
  EXPECT_EQ(host.Count(1500), 1u);
  host.Queue(1500, SessionReply(false));
  std::string a, b;
  // A logged-out session stops the search before any 1003 request is sent.
  EXPECT_EQ(second.appl.FindPatient("P1", a, b), kNotLoggedIn);
  EXPECT_EQ(host.Count(1003), 0u);
}

TEST(Wire, AHostVersionWithoutItsThreePartsIsAnErrorAndNobodyCountsAsLoggedIn) {
  WireHost host("3.1.1199");
  Link link;
  ASSERT_EQ(link.Connect(), kInitConnected);
  // The connected version is per-thread state that a test can overwrite; "3.1" has no revision.
  ThreadLinkState().ConnectedVersion = "3.1";
  SessionData s;
  // The session request throws LinkError, FindPatient then treats nobody as logged in, and the
  // host receives no request at all.
  EXPECT_THROW(link.appl.GetSessionInfo(s), LinkError);
  EXPECT_FALSE(s.IsLoggedIn);
  std::string a, b;
  EXPECT_EQ(link.appl.FindPatient("P1", a, b), kNotLoggedIn);
  EXPECT_TRUE(host.requests.empty());
}
