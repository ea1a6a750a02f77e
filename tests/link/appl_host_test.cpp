// Appl against the reference host (qxhost --control) in another process, with fake services so
// that time limits, message boxes and launches can be observed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "link/appl.h"
#include "link/win32_services.h"
#include "tests/link/link_test_support.h"

using namespace qx::link;
using namespace qx::link::test;

namespace {

// Model lines for the reference host, with fields split by '|'. The checks below show what some of
// them drive: the current patient comes from "current", the selected image from "selected",
// MWLQuery's count from "worklist" and a logged-in user from "loggedin".
const std::vector<std::string> kModel = {
    "patient 1001|Ada|Lind|1970-01-02|F|Street 1|111|222|333|ada@example.com|note",
    "patient 1002|Bo|Berg",
    "current 1001",
    "image 1001|P17|2024-05-01|Bitewing|left|11,12|Molars|70kV|C:\\img\\P17.tif",
    "selected P17",
    "user anna|secret|Dr|Anna|Berg|Staff|7",
    "resp 42|3|AB|Anna|Berg|Dr|desk 2|anna@example.com|{G}|anna",
    "worklist 4",
    "loggedin 1",
};

// Appl with the system clock (for answers that come) over fake services.
struct Session {
  // fakes and clock are declared before appl, so they are built first and Services can hand their
  // addresses to Appl's constructor. Reordering the members would pass objects not yet built.
  explicit Session(bool manualClock = false) : appl(Services(manualClock)) {}
  ApplServices Services(bool manualClock) {
    ApplServices s = fakes.Services();
    // With manualClock the fake clock from Fakes stays in place, so time moves only as the test
    // steps it. Otherwise real time is used, because a real host process answers.
    if (!manualClock) s.Time = &clock;
    return s;
  }
  // The discovered name is thrown away. An empty version lets InitApplication launch a host, while
  // "NoLaunch" forbids it.
  std::int32_t Init(std::string version = "") {
    std::string name;
    return appl.InitApplication(name, version);
  }
  Fakes fakes;
  SystemClock clock;
  Appl appl;
};

}  // namespace

// Walks one session through patients, images, login and logout against the host process, then
// checks the records the host logged.
TEST(ApplHost, PracticeSessionAgainstTheReferenceHost) {
  ReferenceHost host(kModel);
  ASSERT_TRUE(host.Window());
  Session s;
  std::string name, version;
  ASSERT_EQ(s.appl.InitApplication(name, version), kInitConnected);
  EXPECT_EQ(name, "Quendrix 3");
  EXPECT_EQ(version, "3.1.1199");
  EXPECT_TRUE(s.fakes.launch.launched.empty());

  PatientData p;
  ASSERT_EQ(s.appl.GetCurrentPatient(p), kSuccess);
  EXPECT_EQ(p.PatID, "1001");
  EXPECT_EQ(p.LName, "Lind");
  EXPECT_EQ(p.Mobile, "333");
  EXPECT_EQ(p.Comments, "note");

  struct FindCase {
    const char* id;
    std::int32_t result;
    const char* first;
  };
  // FindPatient returns 1 and fills the first name on a match. It returns 0 and leaves the name
  // untouched for an unknown id. An empty id gives -5 and is never sent, as the last log check
  // shows.
  for (const FindCase& c : {FindCase{"1002", 1, "Bo"}, FindCase{"9999", 0, "keep"}, FindCase{"", -5, "keep"}}) {
    std::string first = "keep", last;
    EXPECT_EQ(s.appl.FindPatient(c.id, first, last), c.result) << c.id;
    EXPECT_EQ(first, c.first) << c.id;
  }

  EXPECT_EQ(s.appl.ShowPatientEx("1002", 2), kSuccess);
  ASSERT_EQ(s.appl.GetCurrentPatient(p), kSuccess);
  EXPECT_EQ(p.PatID, "1002");

  PatientData added{"2001", "Cy",   "Dahl",           "M",          "Road 2", "1",
                    "2",    "0701", "cy@example.com", "1980-02-03", "new",    "X-9"};
  // The third argument chooses the record: true is logged with code 1007, false with code 1005.
  // Both patients can be found afterwards.
  EXPECT_EQ(s.appl.SendPatient(added, false, true), kSuccess);
  added.PatID = "2002";
  EXPECT_EQ(s.appl.SendPatient(added, false, false), kSuccess);
  std::string first, last;
  EXPECT_EQ(s.appl.FindPatient("2001", first, last), kSuccess);
  EXPECT_EQ(last, "Dahl");

  ImageData img;
  EXPECT_EQ(s.appl.SearchImage("1001", "", img), kSuccess);
  EXPECT_EQ(img.PictureID, "P17");
  EXPECT_EQ(img.ToothGroupName, "Molars");
  EXPECT_EQ(img.Xraydata, "70kV");
  std::string path;
  EXPECT_EQ(s.appl.GetImage("P17", "C:\\temp", path), kSuccess);
  EXPECT_EQ(path, "C:\\img\\P17.tif");
  ImageData selected;
  EXPECT_EQ(s.appl.GetSelectedImageInfo(selected), kSuccess);
  EXPECT_EQ(selected.PatientID, "1001");
  EXPECT_EQ(selected.OrgPath, "C:\\img\\P17.tif");
  // With an empty start date and only an end date, the host finds nothing. A log check below shows
  // how that range was sent.
  EXPECT_EQ(s.appl.FindImages(ImageData{}, "", "2024-06-30"), kNothingFound);
  EXPECT_EQ(s.appl.ShowObject(3, 1, "", 2), kSuccess);
  // The result is the count from the model's worklist line.
  EXPECT_EQ(s.appl.MWLQuery("1001", "", "", "", 0, "", ""), 4);

  LoginData login;
  login.LoginName = "anna";
  login.Password = "secret";
  // Rights is passed to the host as given; the log shows it as lrights=9.
  login.Rights = 9;
  EXPECT_EQ(s.appl.Login(LoginKind::Bits, login), kSuccess);
  EXPECT_EQ(login.UserFirstname, "Anna");
  SessionData session;
  session.Extra = "x";
  // Extra goes to the host and comes back with an "echo:" prefix, which proves the field makes the
  // round trip.
  EXPECT_EQ(s.appl.GetSessionInfo(session), kSuccess);
  EXPECT_TRUE(session.IsLoggedIn);
  EXPECT_EQ(session.UserID, 7);
  EXPECT_EQ(session.UserLogin, "anna");
  EXPECT_EQ(session.Rights, 9);
  EXPECT_EQ(session.Extra, "echo:x");
  RespPerson rp;
  EXPECT_EQ(s.appl.GetRespPerson(rp), kSuccess);
  EXPECT_EQ(rp.ID, 42);
  EXPECT_EQ(rp.Type, 3);
  EXPECT_EQ(rp.EMail, "anna@example.com");
  EXPECT_EQ(s.appl.UserLogout(), kSuccess);
  // Cleared before asking again, so a stale IsLoggedIn true cannot pass.
  session = SessionData{};
  EXPECT_EQ(s.appl.GetSessionInfo(session), kSuccess);
  EXPECT_FALSE(session.IsLoggedIn);
  // Without a logged-in user the host refuses patient work.
  EXPECT_EQ(s.appl.FindPatient("1001", first, last), kNotLoggedIn);

  const std::string log = host.Log();
  // The sizes are the byte counts of the records the host received. A changed record layout
  // changes them and fails these checks.
  EXPECT_NE(log.find("RECV code=1007 size=3524 id=2001 last=Dahl mobile=0701 other=X-9"), std::string::npos) << log;
  EXPECT_NE(log.find("RECV code=1005 size=2244 id=2002"), std::string::npos) << log;
  EXPECT_NE(log.find("RECV code=1004 size=584 id=1002 text2=2"), std::string::npos) << log;
  EXPECT_NE(log.find("RECV code=1019 size=2144 login=anna method=0 rights=edit,admin, lrights=9"), std::string::npos)
      << log;
  EXPECT_NE(log.find("RECV code=1500 size=26236 command=2 p1=3 p2=1 p3=2"), std::string::npos) << log;
  EXPECT_NE(log.find("RECV code=1015 size=1540 date=[ #2024-06-30]"), std::string::npos) << log;
  EXPECT_NE(log.find("RECV code=1020 size=0"), std::string::npos) << log;
  EXPECT_EQ(log.find("RECV code=1003 size=584 id= "), std::string::npos) << "an empty id is never sent";
}

TEST(ApplHost, ArgumentsLongerThanTheirFieldsAreCut) {
  ReferenceHost host(kModel);
  Session s;
  ASSERT_EQ(s.Init(), kInitConnected);
  PatientData p;
  // 100 characters go in. The host receives only the first 63, and the quote in the last name
  // passes unchanged.
  p.PatID = std::string(100, '7');
  p.LName = "O'Neil";
  EXPECT_EQ(s.appl.SendPatient(p, false, true), kSuccess);
  EXPECT_NE(host.Log().find("id=" + std::string(63, '7') + " last=O'Neil"), std::string::npos) << host.Log();
}

TEST(ApplHost, SessionsOnlyFromVersion3_1_1199) {
  // Tells, per host version, whether Appl asks the host for session information. Only 3.1.1199 is
  // asked, which shows as a code 1500 record.
  for (const auto& [version, asks] :
       {std::pair<std::string, bool>{"3.1.1198", false}, {"3.1.1199", true}, {"3.0.55", false}}) {
    ReferenceHost host({"version " + version});
    Session s;
    ASSERT_EQ(s.Init(), kInitConnected) << version;
    SessionData session;
    EXPECT_EQ(s.appl.GetSessionInfo(session), kSuccess) << version;
    // Versions that are not asked get IsLoggedIn true without a round trip.
    EXPECT_EQ(session.IsLoggedIn, !asks) << version;  // the model has nobody logged in
    EXPECT_EQ(host.Log().find("code=1500") != std::string::npos, asks) << version;
  }
}

TEST(ApplHost, ALaterMajorVersionOfTheProductIsFoundByItsTitle) {
  // Discovery looks for the application name without its last character.
  ReferenceHost host({"name Quendrix 4", "version 4.0.12"}, "Quendrix 4 - [Patient]");
  // The window title differs from the model's name line. The name and version reported still come
  // from the model.
  ASSERT_TRUE(host.Window());
  Session s;
  std::string name, version = "NoLaunch";
  EXPECT_EQ(s.appl.InitApplication(name, version), kInitConnected);
  EXPECT_EQ(name, "Quendrix 4");
  EXPECT_EQ(version, "4.0.12");
}

// No host process and a fake clock: the first call must give up within one short round, between
// 200 and 500 ms of fake time.
TEST(ApplHost, NoLaunchWithoutAHostFailsAfterOneShortRoundAndStartsNothing) {
  Fakes fakes;
  fakes.host.data.Executable = "C:\\Q3\\Quendrix.exe";
  Appl appl(fakes.Services());
  std::string name = "x", version = "NoLaunch";
  const auto start = fakes.clock.now;
  EXPECT_EQ(appl.InitApplication(name, version), kInitNoAnswer);
  // A failed InitApplication empties the name it was given.
  EXPECT_EQ(name, "");
  EXPECT_TRUE(fakes.launch.launched.empty());
  EXPECT_GE(fakes.clock.now - start, 200u);
  EXPECT_LT(fakes.clock.now - start, 500u);

  // Without NoLaunch the host is started once, with its switches.
  version = "";
  // A clock step of 100 lets fake time advance during the waits that follow the launch.
  fakes.clock.step = 100;
  EXPECT_EQ(appl.InitApplication(name, version), kInitNoAnswer);
  ASSERT_EQ(fakes.launch.launched.size(), 1u);
  // The executable path is quoted so paths with blanks survive, and the two switches follow it.
  EXPECT_EQ(fakes.launch.launched[0], "\"C:\\Q3\\Quendrix.exe\" /NOFP /NOLOGIN");
}

TEST(ApplHost, StubModeWhenNoHostIsInstalled) {
  // Both an empty executable and a path that holds no host put Appl in stub mode. It reports
  // connected with fixed answers, launches nothing and refuses searches with kNoHost.
  for (const char* exe : {"", "C:\\ZOVARIDU\\q.exe"}) {
    Fakes fakes;
    fakes.clock.step = 100;
    fakes.host.data.Executable = exe;
    Appl appl(fakes.Services());
    std::string name, version;
    EXPECT_EQ(appl.InitApplication(name, version), kInitConnected) << exe;
    EXPECT_EQ(name, "QXStub");
    EXPECT_EQ(version, "1.0.0");
    EXPECT_TRUE(fakes.launch.launched.empty());
    PatientData p;
    EXPECT_EQ(appl.GetCurrentPatient(p), kSuccess);
    EXPECT_EQ(p.PatID, "-");
    EXPECT_EQ(p.FName, " ");
    EXPECT_EQ(appl.GetCurrentPatientFolder(), "C:\\tmp");
    std::string first, last;
    EXPECT_EQ(appl.FindPatient("1", first, last), kNoHost);
  }
}

TEST(ApplHost, MissingConnectionProvider) {
  Fakes fakes;
  // A missing connection provider has its own result, distinct from kInitNoAnswer.
  fakes.host.missing = true;
  Appl appl(fakes.Services());
  std::string name, version;
  EXPECT_EQ(appl.InitApplication(name, version), kInitProviderMissing);
}

TEST(ApplHost, SilentHostRunsIntoEachOperationsTimeLimit) {
  ReferenceHost host({"misbehave silent", "patient 1|A|B", "loggedin 1"});
  Session s(true);
  s.fakes.clock.step = 100;
  ASSERT_EQ(s.Init(), kInitConnected);
  PatientData p;
  std::string first, last, path;
  ImageData img;
  LoginData login;
  login.LoginName = "anna";
  SessionData session;

  // Runs one call and checks its result. It also checks that the fake time spent lies in [limit,
  // limit + 1000) ms; for GetCurrentPatient that is 10000 to 10999 ms.
  auto timed = [&](const char* what, std::int32_t expected, std::uint64_t limitMs, auto call) {
    const auto start = s.fakes.clock.now;
    EXPECT_EQ(call(), expected) << what;
    const auto spent = s.fakes.clock.now - start;
    EXPECT_GE(spent, limitMs) << what;
    EXPECT_LT(spent, limitMs + 1000) << what;
  };
  // Each operation has its own limit and result: 10 s for the current patient, 20 s for login,
  // logout and session info.
  timed("GetCurrentPatient", -6, 10000, [&] { return s.appl.GetCurrentPatient(p); });
  timed("UserLogin", -7, 20000, [&] { return s.appl.Login(LoginKind::Flags, login); });
  timed("UserLogout", -5, 20000, [&] { return s.appl.UserLogout(); });
  timed("GetSessionInfo", -7, 20000, [&] { return s.appl.GetSessionInfo(session); });
  // The session check of the following operations times out as well: they report no user.
  EXPECT_EQ(s.appl.FindPatient("1", first, last), kNotLoggedIn);
  // None of these time-outs shows a message box.
  EXPECT_TRUE(s.fakes.notify.messages.empty());
}

TEST(ApplHost, SilentHostImageWaits) {
  ReferenceHost host({"misbehave silent", "version 3.1.1198"});
  Session s(true);
  s.fakes.clock.step = 100;
  ASSERT_EQ(s.Init(), kInitConnected);
  std::string path;
  ImageData img;
  // GetImage waits 5 s for an ordinary id and 60 s for "-1". Each time-out shows one message
  // naming its length.
  for (const auto& [id, seconds] : {std::pair<std::string, int>{"P1", 5}, {"-1", 60}}) {
    const auto start = s.fakes.clock.now;
    EXPECT_EQ(s.appl.GetImage(id, "C:\\t", path), kNothingFound);
    EXPECT_GE(s.fakes.clock.now - start, seconds * 1000u);
    ASSERT_FALSE(s.fakes.notify.messages.empty());
    EXPECT_EQ(s.fakes.notify.messages.back(), "GetImage timed out after " + std::to_string(seconds) + " seconds.");
  }
  // With version 3.1.1198 no session check runs. So FindPatient reaches the silent host and times
  // out itself, unlike the earlier test where the session check failed first.
  EXPECT_EQ(s.appl.SearchImage("1", "", img), kNothingFound);
  std::string first, last;
  EXPECT_EQ(s.appl.FindPatient("1", first, last), kTimedOut);
  EXPECT_EQ(s.appl.ShowPatientEx("1", 2), kNothingFound);
}

TEST(ApplHost, WrongCodesAreReported) {
  ReferenceHost host({"misbehave wrongcode", "patient 1|A|B", "current 1", "user a|b||||", "version 3.1.1198"});
  Session s;
  ASSERT_EQ(s.Init(), kInitConnected);
  PatientData p;
  std::string first, last;
  EXPECT_EQ(s.appl.GetCurrentPatient(p), kWrongReply);
  EXPECT_EQ(s.appl.FindPatient("1", first, last), kWrongReply);
  ImageData img;
  EXPECT_EQ(s.appl.GetSelectedImageInfo(img), kWrongReply);
  LoginData login;
  login.LoginName = "a";
  login.Password = "b";
  // A login answered with a wrong code shows up as kNothingFound rather than kWrongReply.
  EXPECT_EQ(s.appl.Login(LoginKind::Bits, login), kNothingFound);
  EXPECT_EQ(s.appl.ShowObject(3, 17, "", 2), kWrongReply);
}

TEST(ApplHost, LateAnswersAreStillTaken) {
  // The host answers 300 ms late. With the system clock that is within the limit, so the answer is
  // used.
  ReferenceHost host({"misbehave late 300", "patient 1|A|B", "current 1"});
  Session s;
  ASSERT_EQ(s.Init(), kInitConnected);
  PatientData p;
  EXPECT_EQ(s.appl.GetCurrentPatient(p), kSuccess);
  EXPECT_EQ(p.PatID, "1");
}

TEST(ApplHost, HostWindowClosedWhileWaiting) {
  ReferenceHost host({"misbehave close", "patient 1|A|B", "current 1"});
  Session s;
  ASSERT_EQ(s.Init(), kInitConnected);
  PatientData p;
  s.fakes.clock.step = 100;
  // The host closes its window while the call waits. The call ends with kNoHost, and later calls
  // keep reporting it.
  EXPECT_EQ(s.appl.GetCurrentPatient(p), kNoHost);
  EXPECT_TRUE(host.Exited(10000));
  std::string first, last;
  EXPECT_EQ(s.appl.FindPatient("1", first, last), kNoHost);
}

// Each of these is refused before anything reaches the host: change-rights method 3, a login name
// of blanks, and an empty patient id for SearchImage. The empty log at the end proves it.
TEST(ApplHost, BadChecksSendNothing) {
  ReferenceHost host({"user anna|pw||||", "version 3.1.1198"});
  Session s;
  ASSERT_EQ(s.Init(), kInitConnected);
  LoginData login;
  login.LoginName = "anna";
  login.ChangeRightsMethod = 3;
  EXPECT_EQ(s.appl.Login(LoginKind::Flags, login), kBadChangeRightsMethod);
  login.ChangeRightsMethod = 0;
  login.LoginName = "   ";
  EXPECT_EQ(s.appl.Login(LoginKind::Group, login), kMissingArgument);
  ImageData img;
  EXPECT_EQ(s.appl.SearchImage("", "", img), kMissingArgument);
  EXPECT_EQ(host.Log().find("RECV"), std::string::npos) << host.Log();
}

namespace {

// Reads the whole file in binary so the "\r\n" line ends compare byte for byte.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(ApplTextOut, LinesGoToTheWorkstationsFileInsteadOfTheHost) {
  // The folder name includes the process id, so parallel runs do not share a text-out file.
  const std::string folder = ProgramFolder() + "txtout_" + std::to_string(GetCurrentProcessId());
  Fakes fakes;
  // The client name and the folder setting both carry blanks that Appl trims. WSNameFromClientname
  // "1" makes the trimmed client name the workstation name.
  fakes.machine.client = "  WS7 ";
  fakes.machine.settings = {{"Preferrences", "WSNameFromClientname", "1"},
                            {"QXLink", "QXLinkTXTOUT", " " + folder + " "}};
  // Deleted first so lines from an earlier run do not end up in the comparison.
  const std::string file = Appl::TextOutFile(folder, "WS7");
  CreateDirectoryA(folder.c_str(), nullptr);
  DeleteFileA(file.c_str());
  {
    Appl appl(fakes.Services());
    EXPECT_TRUE(appl.ToFile());
    EXPECT_EQ(appl.Workstation(), "WS7");
    std::string name, version = "x";
    // In text-out mode InitApplication answers connected with fixed values, and its line holds the
    // arguments it was given.
    EXPECT_EQ(appl.InitApplication(name, version), kInitConnected);
    EXPECT_EQ(name, "Quendrix 3");
    EXPECT_EQ(version, "3.1.1199");
    std::string first = "F", last = "L";
    // Each call writes one line: its name and the values it received, not those it returns.
    // FindPatient logs "F ; L" and still clears the first name.
    EXPECT_EQ(appl.FindPatient("12", first, last), kNothingFound);
    EXPECT_EQ(first, "");
    EXPECT_EQ(appl.ShowPatientEx("12", 1), kSuccess);
    PatientData p{"12", "Ada", "Lind", "F", "Street", "1", "2", "3", "a@b", "1970-01-01", "c", ""};
    // With the second argument true the line is named ChangePatientEx.
    EXPECT_EQ(appl.SendPatient(p, true, false), kSuccess);
    LoginData login;
    login.LoginName = "anna";
    login.Rights = 9;
    EXPECT_EQ(appl.Login(LoginKind::Bits, login), kSuccess);
    EXPECT_EQ(appl.SetWindowState(3, 1, 2, 3, 4, -1), kSuccess);
    EXPECT_EQ(appl.UserLogout(), kSuccess);
    EXPECT_EQ(appl.CloseApplication(), kSuccess);
    // FlushTextOut writes every pending line at once.
    appl.FlushTextOut();
    EXPECT_EQ(appl.PendingLines(), 0u);
    // This logout is left to the link timer and the last one to the destructor. Together with the
    // earlier logout, the file ends with three such lines.
    EXPECT_EQ(appl.UserLogout(), kSuccess);
    // The link timer writes pending lines by itself (generous limit; it ticks every 250 ms).
    const std::uint64_t until = GetTickCount64() + 20000;
    // Messages must be pumped for the timer to fire. The loop stops once the line is written or
    // after 20 s.
    while (appl.PendingLines() > 0 && GetTickCount64() < until) {
      PumpMessages();
      MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    EXPECT_EQ(appl.PendingLines(), 0u);
    EXPECT_EQ(appl.UserLogout(), kSuccess);  // still pending when the object goes: written then
  }
  EXPECT_EQ(ReadFile(file),
            "InitApplication ;  ; x\r\n"
            "FindPatient ; 12 ; F ; L\r\n"
            "ShowPatientEx ; 12 ; 1\r\n"
            "ChangePatientEx ; 12 ; Ada ; Lind ; F ; Street ; 1 ; 2 ; 3 ; a@b ; 1970-01-01 ; c ; \r\n"
            "UserLoginEx ; anna ;  ;  ;  ;  ;  ;  ; 0 ; 9 ; \r\n"
            "SetWindowState ; 3 ; 1 ; 2 ; 3 ; 4 ; -1\r\n"
            "UserLogout ; \r\n"
            "CloseApplication ; \r\n"
            "UserLogout ; \r\n"
            "UserLogout ; \r\n");
  DeleteFileA(file.c_str());
  RemoveDirectoryA((folder + "\\WS7").c_str());
  RemoveDirectoryA(folder.c_str());

  // A workstation on the exception list works with the host as usual.
  fakes.machine.settings.push_back({"QXLink", "TxtOutExceptions", std::string("OTHER\0ws7\0\0", 11)});
  Appl excepted(fakes.Services());
  EXPECT_FALSE(excepted.ToFile());
}

TEST(ApplWindow, ReparentingAndItsUndo) {
  ReferenceHost host({"version 3.1.1198"});
  HWND h = host.Window();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QxLinkTestFrame";
  // Registration fails if the class already exists in this process; the window is then still
  // created from that class.
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, wc.lpszClassName, "frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                               wc.hInstance, nullptr);
  ASSERT_TRUE(frame);
  const auto parentOf = [](HWND w) { return GetAncestor(w, GA_PARENT); };
  {
    Session s;
    ASSERT_EQ(s.Init(), kInitConnected);
    RECT before{};
    GetWindowRect(h, &before);
    // The last argument is the new parent window handle, passed as a 32-bit number.
    EXPECT_EQ(s.appl.SetWindowState(0, 0, 0, 0, 0, static_cast<std::int32_t>(reinterpret_cast<UINT_PTR>(frame))),
              kSuccess);
    EXPECT_EQ(parentOf(h), frame);
    // Reparenting removes the caption, and the check after it shows that a width of 0 leaves the
    // size alone.
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & WS_CAPTION, 0);
    RECT after{};
    GetWindowRect(h, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << "width 0 keeps the size";

    // -1 gives the window back to the desktop and restores the caption.
    EXPECT_EQ(s.appl.SetWindowState(0, 0, 0, 0, 0, -1), kSuccess);
    EXPECT_EQ(parentOf(h), GetDesktopWindow());
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & WS_CAPTION, WS_CAPTION);

    // Reparented again so the destructor has something to undo.
    EXPECT_EQ(s.appl.SetWindowState(0, 0, 0, 0, 0, static_cast<std::int32_t>(reinterpret_cast<UINT_PTR>(frame))),
              kSuccess);
    EXPECT_EQ(parentOf(h), frame);
  }
  // The object gave the host window back when it went.
  EXPECT_EQ(parentOf(h), GetDesktopWindow());
  DestroyWindow(frame);
}

TEST(ApplWindow, HostileRepliesOnTheLinkWindowAreBounded) {
  ReferenceHost host({"patient 1|A|B", "current 1", "version 3.1.1198"});
  Session s;
  ASSERT_EQ(s.Init(), kInitConnected);
  // The link's own window, which receives the host's WM_COPYDATA records.
  HWND link = s.appl.LinkHandle();
  ASSERT_TRUE(link);
  std::vector<unsigned char> huge(100000, 'x');
  struct Case {
    ULONG_PTR code;
    DWORD size;
    bool data;
  };
  // Oversized records of every code, a size with no data, and an identification with a bogus window.
  for (const Case& c :
       {Case{1016, 100000, true}, Case{1018, 100000, true}, Case{1500, 100000, true}, Case{1019, 100000, true},
        Case{1010, 100000, true}, Case{1012, 100000, true}, Case{1016, 5000, false}, Case{1002, 100000, true}}) {
    COPYDATASTRUCT cds{c.code, c.size, c.data ? huge.data() : nullptr};
    // Each bogus record must be answered with 0: records larger than their code allows, a size
    // with no data pointer, and an unasked identification with code 1002.
    EXPECT_EQ(SendMessageA(link, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  }
  // The identification came from nobody discovery asked: the link still talks to the real host.
  PatientData p;
  EXPECT_EQ(s.appl.GetCurrentPatient(p), kSuccess);
  EXPECT_EQ(p.PatID, "1");
}
