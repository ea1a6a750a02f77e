/*
 * Implements the COM object that serves the `_Appl` dual interface by forwarding each call to one
 * `Appl` instance. Each method follows the same path. It reads its BSTR and pointer arguments into
 * plain values through `In` and `Val`, calls the matching `Appl` operation, then writes in/out and
 * out values back through `Out` and `Set`. Every method except `get_ToFile` runs its body inside
 * `Guard`. `Guard` first resets the result slot and refuses a call made while `appl_` is still
 * waiting for the host. It then turns any exception into the failure report chosen by `Report`.
 * `Appl` reaches the workstation, host and database only through the service members the object
 * owns.
 */
#include "link/appl_object.h"

#include <oleauto.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "QXLink.h"
#include "common/com/bstr_text.h"
#include "common/com/dispatch_object.h"
#include "link/ado_patient_database.h"
#include "link/appl.h"
#include "link/link_results.h"
#include "link/operation_failures.h"
#include "link/win32_services.h"

namespace qx::link {

namespace {

using com::AssignBstr;
using com::BstrToAnsi;
using win::ComPtr;

// A null pointer and a null BSTR both read as an empty string; any other BSTR is converted to an
// ANSI string by `BstrToAnsi`.
std::string In(const BSTR* b) { return b && *b ? BstrToAnsi(*b) : std::string(); }
// Writes only when the caller passed a slot. A failed `AssignBstr` becomes `std::bad_alloc`, which
// the enclosing `Guard` catches and passes to `Report` like any other failure.
void Out(BSTR* b, const std::string& text) {
  if (b && !AssignBstr(b, text)) throw std::bad_alloc();
}
// An omitted by-reference argument reads as a value-initialised `T`: 0 for the LONG and short
// arguments, and 0.0 for a DATE.
template <typename T>
T Val(const T* p) {
  return p ? *p : T{};
}
// Uses the automation convention, in which true is `VARIANT_TRUE` (all bits set) rather than 1.
VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// A COM object for `_Appl`. `DispatchObject` supplies the dispatch plumbing from the type info,
// and every interface call ends up in `appl_`.
class ApplObject final : public com::DispatchObject<_Appl, IID__Appl> {
 public:
  // `appl_` receives the addresses of the sibling service members and this object as `_Appl*`.
  // Members are built in declaration order, and `appl_` is declared last, so all of those services
  // already exist when `Appl`'s constructor runs.
  explicit ApplObject(ComPtr<ITypeInfo> typeInfo)
      : DispatchObject(std::move(typeInfo)),
        appl_(ApplServices{&clock_, &hostInfo_, &notifier_, &launcher_, &machine_, &database_,
                           static_cast<_Appl*>(this)}) {}

  // _Appl: control channel
  HRESULT STDMETHODCALLTYPE InitApplication(BSTR* AppName, BSTR* AppVersion, LONG* result) override {
    // Application name and version are in/out. `Appl` may rewrite them, and both are written back
    // whatever result it returns.
    return Guard("InitApplication", result, [&] {
      std::string name = In(AppName), version = In(AppVersion);
      const LONG r = appl_.InitApplication(name, version);
      Out(AppName, name);
      Out(AppVersion, version);
      Set(result, r);
    });
  }
  // Any coordinate or parent the caller leaves out reaches `Appl` as 0.
  HRESULT STDMETHODCALLTYPE SetWindowState(short* iState, LONG* lXPos, LONG* lYPos, LONG* lwidth, LONG* lheight,
                                           LONG* lParent, LONG* result) override {
    return Guard("SetWindowState", result, [&] {
      Set(result, appl_.SetWindowState(Val(iState), Val(lXPos), Val(lYPos), Val(lwidth), Val(lheight), Val(lParent)));
    });
  }
  HRESULT STDMETHODCALLTYPE CloseApplication(LONG* result) override {
    return Guard("CloseApplication", result, [&] { Set(result, appl_.CloseApplication()); });
  }
  // Not wrapped in `Guard`. A null slot is reported as `E_POINTER`, and the value only says
  // whether `Appl` is in text-output mode.
  HRESULT STDMETHODCALLTYPE get_ToFile(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = Bool(appl_.ToFile());
    return S_OK;
  }
  // This operation has no result slot, so it uses the one-argument `Guard`, which has nothing to
  // reset.
  HRESULT STDMETHODCALLTYPE GetComputerOrClientName() override {
    return Guard("GetComputerOrClientName", [&] { appl_.GetComputerOrClientName(); });
  }

  // _Appl: patients
  HRESULT STDMETHODCALLTYPE GetCurrentPatient(BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Birthdate, BSTR* Sex,
                                              BSTR* Adress, BSTR* TelOne, BSTR* TelTwo, BSTR* Mobile, BSTR* Email,
                                              BSTR* Comments, LONG* result) override {
    return Guard("GetCurrentPatient", result, [&] {
      // The initialiser uses the same order as `Patient` below: Birthdate comes after Email, not
      // where the parameter list puts it. The trailing OtherIDs is empty because this method has
      // no such argument.
      PatientData p{In(PatID),  In(FName),  In(LName), In(Sex),       In(Adress),   In(TelOne),
                    In(TelTwo), In(Mobile), In(Email), In(Birthdate), In(Comments), ""};
      // All eleven slots are written back whatever `r` is. `Appl::GetCurrentPatient` leaves `p`
      // untouched when it returns `kNothingFound`, so in that case the caller gets its own input
      // values back.
      const LONG r = appl_.GetCurrentPatient(p);
      Out(PatID, p.PatID);
      Out(FName, p.FName);
      Out(LName, p.LName);
      Out(Birthdate, p.Birthdate);
      Out(Sex, p.Sex);
      Out(Adress, p.Adress);
      Out(TelOne, p.TelOne);
      Out(TelTwo, p.TelTwo);
      Out(Mobile, p.Mobile);
      Out(Email, p.Email);
      Out(Comments, p.Comments);
      Set(result, r);
    });
  }
  // The patient ID is input only, while the first and last names are in/out. In text-output mode
  // `Appl` clears both names and returns `kNothingFound`, and the cleared names are written back.
  HRESULT STDMETHODCALLTYPE FindPatient(BSTR* PatID, BSTR* FName, BSTR* LName, LONG* result) override {
    return Guard("FindPatient", result, [&] {
      std::string first = In(FName), last = In(LName);
      const LONG r = appl_.FindPatient(In(PatID), first, last);
      Out(FName, first);
      Out(LName, last);
      Set(result, r);
    });
  }
  // The same request as `ShowPatientEx`, with options fixed at 0.
  HRESULT STDMETHODCALLTYPE ShowPatient(BSTR* PatID, LONG* result) override {
    return Guard("ShowPatient", result, [&] { Set(result, appl_.ShowPatientEx(In(PatID), 0)); });
  }
  HRESULT STDMETHODCALLTYPE ShowPatientEx(BSTR* PatID, LONG* lOptions, LONG* result) override {
    return Guard("ShowPatientEx", result, [&] { Set(result, appl_.ShowPatientEx(In(PatID), Val(lOptions))); });
  }
  // A missing object type reads as 0. When the database ID is also 0, `Appl::ShowObject` treats
  // `sUID` as a patient ID and shows that patient.
  HRESULT STDMETHODCALLTYPE ShowObject(soObjectTypes* ObjectType, LONG* lDBID, BSTR* sUID, LONG* lOptions,
                                       LONG* result) override {
    return Guard("ShowObject", result, [&] {
      Set(result, appl_.ShowObject(ObjectType ? static_cast<std::int32_t>(*ObjectType) : 0, Val(lDBID), In(sUID),
                                   Val(lOptions)));
    });
  }
  // Shared by the four add/change methods. `change` selects changing rather than adding, and
  // `extended` selects the Ex request, which also packs OtherIDs. Nothing is written back except
  // the result.
  HRESULT Patient(const char* method, bool change, bool extended, BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Sex,
                  BSTR* Adress, BSTR* TelOne, BSTR* TelTwo, BSTR* TelMobile, BSTR* Email, BSTR* Birthdate,
                  BSTR* Comments, BSTR* OtherIDs, LONG* result) {
    return Guard(method, result, [&] {
      PatientData p{In(PatID),  In(FName),     In(LName), In(Sex),       In(Adress),   In(TelOne),
                    In(TelTwo), In(TelMobile), In(Email), In(Birthdate), In(Comments), In(OtherIDs)};
      Set(result, appl_.SendPatient(p, change, extended));
    });
  }
  HRESULT STDMETHODCALLTYPE AddPatient(BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Sex, BSTR* Adress, BSTR* TelOne,
                                       BSTR* TelTwo, BSTR* TelMobile, BSTR* Email, BSTR* Birthdate, BSTR* Comments,
                                       LONG* result) override {
    // OtherIDs is null, so `In` turns it into an empty string; `extended` is false, so it is not
    // packed anyway.
    return Patient("AddPatient", false, false, PatID, FName, LName, Sex, Adress, TelOne, TelTwo, TelMobile, Email,
                   Birthdate, Comments, nullptr, result);
  }
  HRESULT STDMETHODCALLTYPE ChangePatient(BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Sex, BSTR* Adress, BSTR* TelOne,
                                          BSTR* TelTwo, BSTR* TelMobile, BSTR* Email, BSTR* Birthdate, BSTR* Comments,
                                          LONG* result) override {
    return Patient("ChangePatient", true, false, PatID, FName, LName, Sex, Adress, TelOne, TelTwo, TelMobile, Email,
                   Birthdate, Comments, nullptr, result);
  }
  HRESULT STDMETHODCALLTYPE AddPatientEx(BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Sex, BSTR* Adress, BSTR* TelOne,
                                         BSTR* TelTwo, BSTR* TelMobile, BSTR* Email, BSTR* Birthdate, BSTR* Comments,
                                         BSTR* OtherIDs, LONG* result) override {
    return Patient("AddPatientEx", false, true, PatID, FName, LName, Sex, Adress, TelOne, TelTwo, TelMobile, Email,
                   Birthdate, Comments, OtherIDs, result);
  }
  HRESULT STDMETHODCALLTYPE ChangePatientEx(BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Sex, BSTR* Adress,
                                            BSTR* TelOne, BSTR* TelTwo, BSTR* TelMobile, BSTR* Email, BSTR* Birthdate,
                                            BSTR* Comments, BSTR* OtherIDs, LONG* result) override {
    return Patient("ChangePatientEx", true, true, PatID, FName, LName, Sex, Adress, TelOne, TelTwo, TelMobile, Email,
                   Birthdate, Comments, OtherIDs, result);
  }
  // The folder text is the result itself. `Guard` has already set it to null, so a failure leaves
  // the caller with no text.
  HRESULT STDMETHODCALLTYPE GetCurrentPatientFolder(BSTR* result) override {
    return Guard("GetCurrentPatientFolder", result, [&] { Out(result, appl_.GetCurrentPatientFolder()); });
  }
  // The start date is passed on as the raw automation DATE value; a missing one is 0.0.
  HRESULT STDMETHODCALLTYPE MWLQuery(BSTR* PatID, BSTR* PatName, BSTR* AccNo, BSTR* ProcID, DATE* StartDate,
                                     BSTR* StationAE, BSTR* Modality, LONG* result) override {
    return Guard("MWLQuery", result, [&] {
      Set(result,
          appl_.MWLQuery(In(PatID), In(PatName), In(AccNo), In(ProcID), Val(StartDate), In(StationAE), In(Modality)));
    });
  }

  // _Appl: images
  HRESULT STDMETHODCALLTYPE SearchImage(BSTR* patientid, BSTR* indate, BSTR* PictureID, BSTR* captureDate,
                                        BSTR* imagetype, BSTR* ToothGroupname, BSTR* comment, BSTR* toothgroups,
                                        BSTR* Xraydata, LONG* result) override {
    // `patientid` and `indate` are inputs only; the other seven text slots receive the found
    // image's fields.
    return Guard("SearchImage", result, [&] {
      ImageData d;
      const LONG r = appl_.SearchImage(In(patientid), In(indate), d);
      // The image fields are copied on `kSuccess` and also on `kNothingFound`, where they hold
      // whatever `Appl` left in the fresh `ImageData`. On any other result, the caller's slots are
      // left as they were.
      if (r == kNothingFound || r == kSuccess) {
        Out(PictureID, d.PictureID);
        Out(captureDate, d.Date);
        Out(imagetype, d.ImageType);
        Out(ToothGroupname, d.ToothGroupName);
        Out(comment, d.Comment);
        Out(toothgroups, d.ToothGroups);
        Out(Xraydata, d.Xraydata);
      }
      Set(result, r);
    });
  }
  HRESULT STDMETHODCALLTYPE GetImage(BSTR* PictureID, BSTR* templib, BSTR* PicturePath, LONG* result) override {
    return Guard("GetImage", result, [&] {
      std::string path = In(PicturePath);
      const LONG r = appl_.GetImage(In(PictureID), In(templib), path);
      Out(PicturePath, path);
      Set(result, r);
    });
  }
  HRESULT STDMETHODCALLTYPE FindImages(BSTR* PictureID, BSTR* patientid, BSTR* FromDate, BSTR* ToDate, BSTR* imagetype,
                                       BSTR* ToothGroupname, BSTR* comment, BSTR* toothgroups, BSTR* Xraydata,
                                       LONG* result) override {
    // A search by criteria. The date range travels separately from `ImageData`, and nothing but
    // the result is written back.
    return Guard("FindImages", result, [&] {
      ImageData d;
      d.PictureID = In(PictureID);
      d.PatientID = In(patientid);
      d.ImageType = In(imagetype);
      d.ToothGroupName = In(ToothGroupname);
      d.Comment = In(comment);
      d.ToothGroups = In(toothgroups);
      d.Xraydata = In(Xraydata);
      Set(result, appl_.FindImages(d, In(FromDate), In(ToDate)));
    });
  }
  HRESULT STDMETHODCALLTYPE GetSelectedImageInfo(BSTR* PictureID, BSTR* patientid, BSTR* ImageDate, BSTR* imagetype,
                                                 BSTR* OrgPath, BSTR* ToothGroupname, BSTR* comment, BSTR* toothgroups,
                                                 BSTR* Xraydata, LONG* result) override {
    return Guard("GetSelectedImageInfo", result, [&] {
      // The values are listed in `ImageData`'s own order: PictureID, PatientID, Date, ImageType,
      // ToothGroupName, Comment, ToothGroups, Xraydata, then OrgPath last.
      ImageData d{In(PictureID), In(patientid),   In(ImageDate), In(imagetype), In(ToothGroupname),
                  In(comment),   In(toothgroups), In(Xraydata),  In(OrgPath)};
      const LONG r = appl_.GetSelectedImageInfo(d);
      // Unlike `SearchImage`, the fields go back only on `kSuccess`.
      if (r == kSuccess) {
        Out(PictureID, d.PictureID);
        Out(patientid, d.PatientID);
        Out(ImageDate, d.Date);
        Out(imagetype, d.ImageType);
        Out(OrgPath, d.OrgPath);
        Out(ToothGroupname, d.ToothGroupName);
        Out(comment, d.Comment);
        Out(toothgroups, d.ToothGroups);
        Out(Xraydata, d.Xraydata);
      }
      Set(result, r);
    });
  }
  HRESULT STDMETHODCALLTYPE GetSelectedImageCard(LONG* ImageCardID, BSTR* patientid, BSTR* ICXML, BSTR* ImagePath,
                                                 VARIANT_BOOL* bGetImages, VARIANT_BOOL* bGetOriginals,
                                                 LONG* result) override {
    return Guard("GetSelectedImageCard", result, [&] {
      // The card ID and the three texts are in/out and are written back whatever `r` is. The two
      // flags are inputs, and any non-zero VARIANT_BOOL counts as true.
      std::int32_t id = Val(ImageCardID);
      std::string patient = In(patientid), xml = In(ICXML), path = In(ImagePath);
      const LONG r = appl_.GetSelectedImageCard(id, patient, xml, path, Val(bGetImages) != 0, Val(bGetOriginals) != 0);
      if (ImageCardID) *ImageCardID = id;
      Out(patientid, patient);
      Out(ICXML, xml);
      Out(ImagePath, path);
      Set(result, r);
    });
  }

  // _Appl: users and sessions. The arguments are read inside the guard, like everything else.
  HRESULT STDMETHODCALLTYPE UserLogin(BSTR* LoginName, BSTR* Password, BSTR* AdminLoginName, BSTR* AdminPassword,
                                      BSTR* UserPrefix, BSTR* UserFirstname, BSTR* UserLastname,
                                      ChangeRightsOptions* ChangeRightsMethod, VARIANT_BOOL* ApproveRights,
                                      VARIANT_BOOL* EditRights, VARIANT_BOOL* DeleteRights,
                                      VARIANT_BOOL* PrintPatientInfoRights, VARIANT_BOOL* ExportDCMRights,
                                      VARIANT_BOOL* ImportDCMRights, VARIANT_BOOL* CaptureAndNonDCMImportRights,
                                      VARIANT_BOOL* AdminRights, BSTR* WorkstationName, LONG* result) override {
    // Uses eight separate rights flags. Each non-zero VARIANT_BOOL is true, so both `VARIANT_TRUE`
    // (-1) and 1 grant the right.
    return Guard("UserLogin", result, [&] {
      LoginData d = Names(LoginName, Password, AdminLoginName, AdminPassword, UserPrefix, UserFirstname, UserLastname,
                          ChangeRightsMethod, WorkstationName);
      d.Approve = Val(ApproveRights) != 0;
      d.Edit = Val(EditRights) != 0;
      d.Delete = Val(DeleteRights) != 0;
      d.Print = Val(PrintPatientInfoRights) != 0;
      d.Export = Val(ExportDCMRights) != 0;
      d.Import = Val(ImportDCMRights) != 0;
      d.Capture = Val(CaptureAndNonDCMImportRights) != 0;
      d.Admin = Val(AdminRights) != 0;
      Login(LoginKind::Flags, d, UserPrefix, UserFirstname, UserLastname, result);
    });
  }
  // The rights come as one bit mask in `lRights`, and `Appl::Login` turns it into flags through
  // `RightsFromBits`.
  HRESULT STDMETHODCALLTYPE UserLoginEx(BSTR* LoginName, BSTR* Password, BSTR* AdminLoginName, BSTR* AdminPassword,
                                        BSTR* UserPrefix, BSTR* UserFirstname, BSTR* UserLastname,
                                        ChangeRightsOptions* ChangeRightsMethod, LONG* lRights, BSTR* WorkstationName,
                                        LONG* result) override {
    return Guard("UserLoginEx", result, [&] {
      LoginData d = Names(LoginName, Password, AdminLoginName, AdminPassword, UserPrefix, UserFirstname, UserLastname,
                          ChangeRightsMethod, WorkstationName);
      d.Rights = Val(lRights);
      Login(LoginKind::Bits, d, UserPrefix, UserFirstname, UserLastname, result);
    });
  }
  // The group name replaces the rights, and the host gets the separate group-login request.
  HRESULT STDMETHODCALLTYPE UserGroupLogin(BSTR* LoginName, BSTR* Password, BSTR* UserGroup, BSTR* AdminLoginName,
                                           BSTR* AdminPassword, BSTR* UserPrefix, BSTR* UserFirstname,
                                           BSTR* UserLastname, ChangeRightsOptions* ChangeRightsMethod,
                                           BSTR* WorkstationName, LONG* result) override {
    return Guard("UserGroupLogin", result, [&] {
      LoginData d = Names(LoginName, Password, AdminLoginName, AdminPassword, UserPrefix, UserFirstname, UserLastname,
                          ChangeRightsMethod, WorkstationName);
      d.UserGroup = In(UserGroup);
      Login(LoginKind::Group, d, UserPrefix, UserFirstname, UserLastname, result);
    });
  }
  HRESULT STDMETHODCALLTYPE UserLogout(LONG* result) override {
    return Guard("UserLogout", result, [&] { Set(result, appl_.UserLogout()); });
  }
  HRESULT STDMETHODCALLTYPE GetSessionInfo(LONG* UserID, BSTR* UserPrefix, BSTR* UserFirstname, BSTR* UserLastname,
                                           BSTR* UserLogin, BSTR* UserGroup, BSTR* WorkstationName,
                                           VARIANT_BOOL* IsLoggedIn, short* LoginMethod, short* Rights, BSTR* sextra,
                                           LONG* result) override {
    // `sextra` is in/out, and the other values are output only.
    return Guard("GetSessionInfo", result, [&] {
      SessionData s;
      s.Extra = In(sextra);
      const LONG r = appl_.GetSessionInfo(s);
      // Written on every return from `Appl`. When the host has no sessions, this is true with
      // `kSuccess` but an empty login, so none of the slots below are touched.
      if (IsLoggedIn) *IsLoggedIn = Bool(s.IsLoggedIn);
      // The user fields are written only for a successful reply that names a login. A session with
      // an empty login keeps the caller's values.
      if (r == kSuccess && !s.UserLogin.empty()) {
        if (UserID) *UserID = s.UserID;
        Out(UserPrefix, s.UserPrefix);
        Out(UserFirstname, s.UserFirstname);
        Out(UserLastname, s.UserLastname);
        Out(UserLogin, s.UserLogin);
        Out(UserGroup, s.UserGroup);
        Out(WorkstationName, s.WorkstationName);
        if (LoginMethod) *LoginMethod = s.LoginMethod;
        if (Rights) *Rights = s.Rights;
        Out(sextra, s.Extra);
      }
      Set(result, r);
    });
  }
  HRESULT STDMETHODCALLTYPE GetRespPerson(LONG* rpID, BSTR* rpPrefix, BSTR* rpFirstname, BSTR* rpLastname, BSTR* rpGUID,
                                          BSTR* rpShortname, BSTR* rpContactInfo, BSTR* rpEMail, BSTR* rpLoginname,
                                          LONG* rpType, LONG* result) override {
    return Guard("GetRespPerson", result, [&] {
      RespPerson p;
      const LONG r = appl_.GetRespPerson(p);
      // On any other result, all ten caller slots keep their values.
      if (r == kSuccess) {
        if (rpID) *rpID = p.ID;
        if (rpType) *rpType = p.Type;
        Out(rpPrefix, p.Prefix);
        Out(rpFirstname, p.Firstname);
        Out(rpLastname, p.Lastname);
        Out(rpGUID, p.GUID);
        Out(rpShortname, p.Shortname);
        Out(rpContactInfo, p.ContactInfo);
        Out(rpEMail, p.EMail);
        Out(rpLoginname, p.Loginname);
      }
      Set(result, r);
    });
  }
  // The information type argument is ignored.
  HRESULT STDMETHODCALLTYPE GetGeneralInfo(ggis*, BSTR* result) override {
    // The host link knows no general information of the host (the licence name included): every
    // type reads as an empty text.
    return Guard("GetGeneralInfo", result, [&] { Out(result, ""); });
  }

 private:
  // Runs the operation `method` so that nothing leaves it as a C++ exception. `result` (may be
  // null) starts as the result an operation has reached before it sets its own: 0, or an empty
  // text. An unexpected failure is reported the way the operation reports it
  // (operation_failures.h): raised as error -100, shown in a message box, or nothing beyond
  // that result.
  template <typename F>
  HRESULT Guard(const char* method, F&& body) {
    // A null `LONG*` makes `Reset` and `Set` do nothing, so one body of code serves both
    // overloads.
    return Guard(method, static_cast<LONG*>(nullptr), std::forward<F>(body));
  }
  template <typename Result, typename F>
  HRESULT Guard(const char* method, Result* result, F&& body) {
    // `alive` is declared first, so it outlives the `try` block and the report made in the
    // `catch`.
    CallScope alive(*this);  // the waits for the host run the caller's handlers
    // Done before the `try`, so a body that throws still leaves the caller with the reset result.
    // Any out texts it has already written stay as written.
    Reset(result);
    try {
      // A call from a handler the caller runs while another operation of this object waits
      // would share its request and reply areas and take its reply: refused as a failure.
      if (appl_.Waiting()) throw std::runtime_error("another operation of this object is waiting for the host");
      body();
      return S_OK;
    } catch (...) {
      // Only `catch (...)` is used, so exceptions of any type, not only `std::exception`, are
      // reported.
      return Report(method);
    }
  }
  // Inside a catch block: the report of the exception being handled.
  HRESULT Report(const char* method) {
    // Building the failure description can itself allocate, and so can throw.
    try {
      // The report style and text depend on both the method name and the exception in flight.
      const OperationFailure f = FailureOf(method, CurrentError());
      switch (f.Report) {
        case FailureReport::Raise: return Raise(static_cast<HRESULT>(kRaisedError), f.Source, f.Text);
        // The caller sees `S_OK` and the result `Guard` reset at the start, after the user has
        // seen the text.
        case FailureReport::MessageBox: notifier_.Inform(f.Text); return S_OK;
        case FailureReport::ResultOnly: return S_OK;
      }
    } catch (...) {
      // Not even the report could be made (memory ran out): the failure as it is.
    }
    // Also reached if `f.Report` matches none of the three cases.
    return E_OUTOFMEMORY;
  }
  // Chosen by overload on the slot's type: LONG results start at 0, and text results start as a
  // null BSTR.
  static void Reset(LONG* result) {
    if (result) *result = 0;
  }
  static void Reset(BSTR* result) {
    if (result) *result = nullptr;  // an empty text
  }
  static void Set(LONG* result, LONG value) {
    if (result) *result = value;
  }

  // Reads the arguments common to all three logins. A missing rights-change method reads as 0, and
  // `Appl::Login` rejects values outside 0 to 2.
  static LoginData Names(BSTR* LoginName, BSTR* Password, BSTR* AdminLoginName, BSTR* AdminPassword, BSTR* UserPrefix,
                         BSTR* UserFirstname, BSTR* UserLastname, ChangeRightsOptions* method, BSTR* WorkstationName) {
    LoginData d;
    d.LoginName = In(LoginName);
    d.Password = In(Password);
    d.AdminLoginName = In(AdminLoginName);
    d.AdminPassword = In(AdminPassword);
    d.UserPrefix = In(UserPrefix);
    d.UserFirstname = In(UserFirstname);
    d.UserLastname = In(UserLastname);
    d.ChangeRightsMethod = method ? static_cast<std::int32_t>(*method) : 0;
    d.WorkstationName = In(WorkstationName);
    return d;
  }
  // The host's answer may rewrite the user's prefix and names. They are copied back on `kSuccess`
  // and `kNothingFound`; on any other result the caller's own texts stay.
  void Login(LoginKind kind, LoginData& d, BSTR* UserPrefix, BSTR* UserFirstname, BSTR* UserLastname, LONG* result) {
    const LONG r = appl_.Login(kind, d);
    if (r == kSuccess || r == kNothingFound) {
      Out(UserPrefix, d.UserPrefix);
      Out(UserFirstname, d.UserFirstname);
      Out(UserLastname, d.UserLastname);
    }
    Set(result, r);
  }

  // Each service below is owned here and handed to `appl_` only by address.
  SystemClock clock_;
  ConnHostInfo hostInfo_;
  MessageBoxNotifier notifier_;
  ProcessLauncher launcher_;
  Win32MachineInfo machine_;
  AdoPatientDatabase database_;
  // Must stay last: it holds the addresses of the members above and expects them constructed.
  Appl appl_;
};

}  // namespace

// Creates an `ApplObject` through `CreateDispatchObject` and hands out the requested interface.
HRESULT CreateApplObject(REFIID iid, void** out) { return com::CreateDispatchObject<ApplObject>(iid, out); }

}  // namespace qx::link
