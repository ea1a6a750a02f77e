#pragma once
// Appl: the host link. Finds or starts the host, then sends it one numbered record per
// operation and waits, pumping messages, for its reply on the hidden link window. Results are
// the codes callers know (link_results.h). The work is split by job: the connection
// (appl_channel.cpp), the text-output mode (appl_text_output.cpp) and the operations on
// patients, images, and users and sessions (appl_patients.cpp, appl_images.cpp, appl_users.cpp).
#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/ctimer.h"
#include "link/link_packing.h"
#include "link/link_records.h"
#include "link/link_results.h"
#include "link/link_services.h"
#include "link/link_state.h"
#include "link/link_window.h"
#include "link/reply_store.h"

namespace qx::link {

struct LoginData {
  std::string LoginName, Password, AdminLoginName, AdminPassword, UserPrefix, UserFirstname, UserLastname,
      WorkstationName, UserGroup;
  std::int32_t ChangeRightsMethod = 0;
  // UserLogin: the eight flags; UserLoginEx: lRights.
  bool Approve = false, Edit = false, Delete = false, Print = false, Export = false, Import = false, Capture = false,
       Admin = false;
  std::int32_t Rights = 0;
};

struct SessionData {
  std::int32_t UserID = 0;
  std::string UserPrefix, UserFirstname, UserLastname, UserLogin, UserGroup, WorkstationName, Extra;
  bool IsLoggedIn = false;
  std::int16_t LoginMethod = 0, Rights = 0;
};

struct RespPerson {
  std::int32_t ID = 0, Type = 0;
  std::string Prefix, Firstname, Lastname, GUID, Shortname, ContactInfo, EMail, Loginname;
};

enum class LoginKind { Flags, Bits, Group };

class Appl {
 public:
  explicit Appl(const ApplServices& services);
  ~Appl();
  Appl(const Appl&) = delete;
  Appl& operator=(const Appl&) = delete;

  // Control channel.
  std::int32_t InitApplication(std::string& appName, std::string& appVersion);
  std::int32_t SetWindowState(std::int32_t state, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height, std::int32_t parent);
  std::int32_t CloseApplication();
  bool ToFile() const { return !textFolder_.empty(); }
  void GetComputerOrClientName();

  // Patients.
  std::int32_t GetCurrentPatient(PatientData& out);
  std::int32_t FindPatient(const std::string& patId, std::string& fName, std::string& lName);
  std::int32_t ShowPatientEx(const std::string& patId, std::int32_t options);
  std::int32_t ShowObject(std::int32_t objectType, std::int32_t dbId, const std::string& uid, std::int32_t options);
  // extended: 1007/1008 with the 3524-byte record; otherwise 1005/1006 with 2244 bytes.
  std::int32_t SendPatient(const PatientData& p, bool change, bool extended);
  std::string GetCurrentPatientFolder();
  // startDate: an automation date (days since 30 December 1899); 0 when the caller gave none.
  std::int32_t MWLQuery(const std::string& patId, const std::string& patName, const std::string& accNo,
                        const std::string& procId, double startDate, const std::string& stationAE,
                        const std::string& modality);

  // Images, users, sessions.
  std::int32_t SearchImage(const std::string& patientId, const std::string& inDate, ImageData& out);
  std::int32_t GetImage(const std::string& pictureId, const std::string& tempFolder, std::string& picturePath);
  std::int32_t FindImages(const ImageData& in, const std::string& fromDate, const std::string& toDate);
  std::int32_t GetSelectedImageInfo(ImageData& io);
  std::int32_t GetSelectedImageCard(std::int32_t& cardId, std::string& patientId, std::string& xml,
                                    std::string& imagePath, bool getImages, bool getOriginals);
  std::int32_t Login(LoginKind kind, LoginData& data);
  std::int32_t UserLogout();
  // Throws LinkError when the connected host's version cannot be read.
  std::int32_t GetSessionInfo(SessionData& s);
  std::int32_t GetRespPerson(RespPerson& p);

  // For tests and the benchmark.
  HWND LinkHandle() const { return window_ ? window_->Handle() : nullptr; }
  static std::string TextOutFile(const std::string& folder, const std::string& workstation);
  const std::string& Workstation() const { return workstation_; }
  std::size_t PendingLines() const { return pending_.size(); }
  // Writes the pending lines now (what the timer does).
  void FlushTextOut();
  // An operation waits for the host (its handlers of the caller run meanwhile).
  bool Waiting() const { return waiting_; }

 private:
  enum class WaitEnd { Done, Timeout, HostGone };

  void OnReply(std::uint32_t code, const void* data, std::size_t length);
  std::int32_t HostChecks(bool sessionCheck, const std::string* patientId);
  std::int32_t WindowChecks() const;
  // The constructor's and the destructor's steps, also run by Reconnect.
  void Open();
  void Close();
  void Reconnect();
  bool HostAlive();
  // Sends a record to the host window; false when the host did not take it within the limit.
  bool Send(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs);
  bool Send(std::uint32_t code, const Record& r, std::uint32_t limitMs) {
    return Send(code, r.Data(), r.Size(), limitMs);
  }
  // Sends and waits for any reply code.
  WaitEnd Request(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs);
  WaitEnd Request(std::uint32_t code, const Record& r, std::uint32_t limitMs) {
    return Request(code, r.Data(), r.Size(), limitMs);
  }
  // What an operation expects of its reply: the bytes it must carry to hold the field the result
  // is read from (Through), and what the operation answers when no reply comes in time or the
  // reply has another code or is too short.
  struct ReplyRule {
    std::size_t Needs;
    std::int32_t Timeout;
    std::int32_t WrongReply;
  };
  // Sends one request and waits for the reply: kSuccess when a reply with the same code that
  // carries what the rule needs came, kNoHost when the host went away, otherwise the
  // operation's own result for a time-out or a wrong reply.
  std::int32_t Exchange(std::uint32_t code, const void* data, std::size_t length, std::uint32_t limitMs,
                        ReplyRule rule);
  std::int32_t Exchange(std::uint32_t code, const Record& r, std::uint32_t limitMs, ReplyRule rule) {
    return Exchange(code, r.Data(), r.Size(), limitMs, rule);
  }
  // Waits until the reply code (or with `flag` the reply flag) is set.
  WaitEnd Wait(std::uint32_t limitMs, bool checkHost, bool flag);
  void Discover(const char* className, const std::string& titlePrefix);
  void TestWindow(HWND w, const char* className, const std::string& titlePrefix);
  // Whether an identification naming `window` answers this object's discovery: one arrives
  // while discovery waits, naming a window of a process discovery asked.
  bool AnswersDiscovery(HWND window) const;
  bool LaunchExe();
  bool ForceFore(HWND w);
  void TextOut(const std::string& line) { pending_.push_back(line); }
  bool IsConnectedVersion30() const { return state_.ConnectedVersion.rfind("3.0", 0) == 0; }
  // From the version of the connected host; LinkError when it has not three numbers.
  bool HostHasSessions() const;
  void GiveBackParent();

  ApplServices services_;
  LinkState& state_;
  ReplyStore replies_;
  std::unique_ptr<LinkWindow> window_;
  std::unique_ptr<CTimer> linkTimer_;
  // Discovery: true while it waits for identifications, and the processes it asked.
  bool discovering_ = false;
  bool waiting_ = false;
  std::vector<DWORD> askedProcesses_;
  std::string textFolder_, computerName_, workstation_;
  std::deque<std::string> pending_;
};

}  // namespace qx::link
