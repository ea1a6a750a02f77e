#include "link/appl_object.h"

#include <oleauto.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "QXLink.h"
#include "common/com/bstr_text.h"
#include "common/com/dispatch_object.h"
#include "link/ado_patient_database.h"
#include "link/appl.h"
#include "link/link_results.h"
#include "link/win32_services.h"

namespace qx::link {

namespace {

using com::AssignBstr;
using com::BstrToAnsi;
using win::ComPtr;

std::string In(const BSTR* b) { return b && *b ? BstrToAnsi(*b) : std::string(); }
void Out(BSTR* b, const std::string& text) {
  if (b) AssignBstr(b, text);
}
template <typename T>
T Val(const T* p) {
  return p ? *p : T{};
}
VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

class ApplObject final : public com::DispatchObject<_Appl, IID__Appl> {
 public:
  explicit ApplObject(ComPtr<ITypeInfo> typeInfo)
      : DispatchObject(std::move(typeInfo)),
        appl_(ApplServices{&clock_, &hostInfo_, &notifier_, &launcher_, &machine_, &database_}) {}

  // _Appl: control channel
  HRESULT STDMETHODCALLTYPE InitApplication(BSTR* AppName, BSTR* AppVersion, LONG* result) override {
    return Guard("InitApplication", [&] {
      std::string name = In(AppName), version = In(AppVersion);
      const LONG r = appl_.InitApplication(name, version);
      Out(AppName, name);
      Out(AppVersion, version);
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE SetWindowState(short* iState, LONG* lXPos, LONG* lYPos, LONG* lwidth, LONG* lheight,
                                           LONG* lParent, LONG* result) override {
    return Guard("SetWindowState", [&] {
      const LONG r = appl_.SetWindowState(Val(iState), Val(lXPos), Val(lYPos), Val(lwidth), Val(lheight), Val(lParent));
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE CloseApplication(LONG* result) override {
    return Guard("CloseApplication", [&] {
      const LONG r = appl_.CloseApplication();
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE get_ToFile(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = Bool(appl_.ToFile());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetComputerOrClientName() override {
    return Guard("GetComputerOrClientName", [&] { appl_.GetComputerOrClientName(); });
  }

  // _Appl: patients
  HRESULT STDMETHODCALLTYPE GetCurrentPatient(BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Birthdate, BSTR* Sex,
                                              BSTR* Adress, BSTR* TelOne, BSTR* TelTwo, BSTR* Mobile, BSTR* Email,
                                              BSTR* Comments, LONG* result) override {
    return Guard("GetCurrentPatient", [&] {
      PatientData p{In(PatID),  In(FName),  In(LName), In(Sex),       In(Adress),   In(TelOne),
                    In(TelTwo), In(Mobile), In(Email), In(Birthdate), In(Comments), ""};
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
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE FindPatient(BSTR* PatID, BSTR* FName, BSTR* LName, LONG* result) override {
    return Guard("FindPatient", [&] {
      std::string first = In(FName), last = In(LName);
      const LONG r = appl_.FindPatient(In(PatID), first, last);
      Out(FName, first);
      Out(LName, last);
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE ShowPatient(BSTR* PatID, LONG* result) override {
    return Guard("ShowPatientEx", [&] {
      const LONG r = appl_.ShowPatientEx(In(PatID), 0);
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE ShowPatientEx(BSTR* PatID, LONG* lOptions, LONG* result) override {
    return Guard("ShowPatientEx", [&] {
      const LONG r = appl_.ShowPatientEx(In(PatID), Val(lOptions));
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE ShowObject(soObjectTypes* ObjectType, LONG* lDBID, BSTR* sUID, LONG* lOptions,
                                       LONG* result) override {
    return Guard("ShowObject", [&] {
      const LONG r = appl_.ShowObject(ObjectType ? static_cast<std::int32_t>(*ObjectType) : 0, Val(lDBID), In(sUID),
                                      Val(lOptions));
      if (result) *result = r;
    });
  }
  HRESULT Patient(const char* operation, bool change, bool extended, BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Sex,
                  BSTR* Adress, BSTR* TelOne, BSTR* TelTwo, BSTR* TelMobile, BSTR* Email, BSTR* Birthdate,
                  BSTR* Comments, BSTR* OtherIDs, LONG* result) {
    return Guard(operation, [&] {
      PatientData p{In(PatID),  In(FName),     In(LName), In(Sex),       In(Adress),   In(TelOne),
                    In(TelTwo), In(TelMobile), In(Email), In(Birthdate), In(Comments), In(OtherIDs)};
      const LONG r = appl_.SendPatient(p, change, extended);
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE AddPatient(BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Sex, BSTR* Adress, BSTR* TelOne,
                                       BSTR* TelTwo, BSTR* TelMobile, BSTR* Email, BSTR* Birthdate, BSTR* Comments,
                                       LONG* result) override {
    return Patient("AddPatientEx", false, false, PatID, FName, LName, Sex, Adress, TelOne, TelTwo, TelMobile, Email,
                   Birthdate, Comments, nullptr, result);
  }
  HRESULT STDMETHODCALLTYPE ChangePatient(BSTR* PatID, BSTR* FName, BSTR* LName, BSTR* Sex, BSTR* Adress, BSTR* TelOne,
                                          BSTR* TelTwo, BSTR* TelMobile, BSTR* Email, BSTR* Birthdate, BSTR* Comments,
                                          LONG* result) override {
    return Patient("ChangePatientEx", true, false, PatID, FName, LName, Sex, Adress, TelOne, TelTwo, TelMobile, Email,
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
  HRESULT STDMETHODCALLTYPE GetCurrentPatientFolder(BSTR* result) override {
    return Guard("GetCurrentPatientFolder", [&] { Out(result, appl_.GetCurrentPatientFolder()); });
  }
  HRESULT STDMETHODCALLTYPE MWLQuery(BSTR* PatID, BSTR* PatName, BSTR* AccNo, BSTR* ProcID, BSTR* StartDate,
                                     BSTR* StationAE, BSTR* Modality, LONG* result) override {
    return Guard("MWLQuery", [&] {
      const LONG r =
          appl_.MWLQuery(In(PatID), In(PatName), In(AccNo), In(ProcID), In(StartDate), In(StationAE), In(Modality));
      if (result) *result = r;
    });
  }

  // _Appl: images
  HRESULT STDMETHODCALLTYPE SearchImage(BSTR* patientid, BSTR* indate, BSTR* PictureID, BSTR* captureDate,
                                        BSTR* imagetype, BSTR* ToothGroupname, BSTR* comment, BSTR* toothgroups,
                                        BSTR* Xraydata, LONG* result) override {
    return Guard("SearchImage", [&] {
      ImageData d;
      const LONG r = appl_.SearchImage(In(patientid), In(indate), d);
      if (r == kNothingFound || r == kSuccess) {
        Out(PictureID, d.PictureID);
        Out(captureDate, d.Date);
        Out(imagetype, d.ImageType);
        Out(ToothGroupname, d.ToothGroupName);
        Out(comment, d.Comment);
        Out(toothgroups, d.ToothGroups);
        Out(Xraydata, d.Xraydata);
      }
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE GetImage(BSTR* PictureID, BSTR* templib, BSTR* PicturePath, LONG* result) override {
    return Guard("GetImage", [&] {
      std::string path = In(PicturePath);
      const LONG r = appl_.GetImage(In(PictureID), In(templib), path);
      Out(PicturePath, path);
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE FindImages(BSTR* PictureID, BSTR* patientid, BSTR* FromDate, BSTR* ToDate, BSTR* imagetype,
                                       BSTR* ToothGroupname, BSTR* comment, BSTR* toothgroups, BSTR* Xraydata,
                                       LONG* result) override {
    return Guard("FindImages", [&] {
      ImageData d;
      d.PictureID = In(PictureID);
      d.PatientID = In(patientid);
      d.ImageType = In(imagetype);
      d.ToothGroupName = In(ToothGroupname);
      d.Comment = In(comment);
      d.ToothGroups = In(toothgroups);
      d.Xraydata = In(Xraydata);
      const LONG r = appl_.FindImages(d, In(FromDate), In(ToDate));
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE GetSelectedImageInfo(BSTR* PictureID, BSTR* patientid, BSTR* ImageDate, BSTR* imagetype,
                                                 BSTR* OrgPath, BSTR* ToothGroupname, BSTR* comment, BSTR* toothgroups,
                                                 BSTR* Xraydata, LONG* result) override {
    return Guard("GetSelectedImageInfo", [&] {
      ImageData d{In(PictureID), In(patientid),   In(ImageDate), In(imagetype), In(ToothGroupname),
                  In(comment),   In(toothgroups), In(Xraydata),  In(OrgPath)};
      const LONG r = appl_.GetSelectedImageInfo(d);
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
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE GetSelectedImageCard(LONG* ImageCardID, BSTR* patientid, BSTR* ICXML, BSTR* ImagePath,
                                                 VARIANT_BOOL* bGetImages, VARIANT_BOOL* bGetOriginals,
                                                 LONG* result) override {
    return Guard("GetSelectedImageCard", [&] {
      std::int32_t id = Val(ImageCardID);
      std::string patient = In(patientid), xml = In(ICXML), path = In(ImagePath);
      const LONG r = appl_.GetSelectedImageCard(id, patient, xml, path, Val(bGetImages) != 0, Val(bGetOriginals) != 0);
      if (ImageCardID) *ImageCardID = id;
      Out(patientid, patient);
      Out(ICXML, xml);
      Out(ImagePath, path);
      if (result) *result = r;
    });
  }

  // _Appl: users and sessions
  HRESULT Login(const char* operation, LoginKind kind, LoginData& d, BSTR* UserPrefix, BSTR* UserFirstname,
                BSTR* UserLastname, LONG* result) {
    return Guard(operation, [&] {
      const LONG r = appl_.Login(kind, d);
      if (r == kSuccess || r == kNothingFound) {
        Out(UserPrefix, d.UserPrefix);
        Out(UserFirstname, d.UserFirstname);
        Out(UserLastname, d.UserLastname);
      }
      if (result) *result = r;
    });
  }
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
  HRESULT STDMETHODCALLTYPE UserLogin(BSTR* LoginName, BSTR* Password, BSTR* AdminLoginName, BSTR* AdminPassword,
                                      BSTR* UserPrefix, BSTR* UserFirstname, BSTR* UserLastname,
                                      ChangeRightsOptions* ChangeRightsMethod, VARIANT_BOOL* ApproveRights,
                                      VARIANT_BOOL* EditRights, VARIANT_BOOL* DeleteRights,
                                      VARIANT_BOOL* PrintPatientInfoRights, VARIANT_BOOL* ExportDCMRights,
                                      VARIANT_BOOL* ImportDCMRights, VARIANT_BOOL* CaptureAndNonDCMImportRights,
                                      VARIANT_BOOL* AdminRights, BSTR* WorkstationName, LONG* result) override {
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
    return Login("UserLogin", LoginKind::Flags, d, UserPrefix, UserFirstname, UserLastname, result);
  }
  HRESULT STDMETHODCALLTYPE UserLoginEx(BSTR* LoginName, BSTR* Password, BSTR* AdminLoginName, BSTR* AdminPassword,
                                        BSTR* UserPrefix, BSTR* UserFirstname, BSTR* UserLastname,
                                        ChangeRightsOptions* ChangeRightsMethod, LONG* lRights, BSTR* WorkstationName,
                                        LONG* result) override {
    LoginData d = Names(LoginName, Password, AdminLoginName, AdminPassword, UserPrefix, UserFirstname, UserLastname,
                        ChangeRightsMethod, WorkstationName);
    d.Rights = Val(lRights);
    return Login("Userloginex", LoginKind::Bits, d, UserPrefix, UserFirstname, UserLastname, result);
  }
  HRESULT STDMETHODCALLTYPE UserGroupLogin(BSTR* LoginName, BSTR* Password, BSTR* UserGroup, BSTR* AdminLoginName,
                                           BSTR* AdminPassword, BSTR* UserPrefix, BSTR* UserFirstname,
                                           BSTR* UserLastname, ChangeRightsOptions* ChangeRightsMethod,
                                           BSTR* WorkstationName, LONG* result) override {
    LoginData d = Names(LoginName, Password, AdminLoginName, AdminPassword, UserPrefix, UserFirstname, UserLastname,
                        ChangeRightsMethod, WorkstationName);
    d.UserGroup = In(UserGroup);
    return Login("UserGroupLogin", LoginKind::Group, d, UserPrefix, UserFirstname, UserLastname, result);
  }
  HRESULT STDMETHODCALLTYPE UserLogout(LONG* result) override {
    return Guard("UserLogout", [&] {
      const LONG r = appl_.UserLogout();
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE GetSessionInfo(LONG* UserID, BSTR* UserPrefix, BSTR* UserFirstname, BSTR* UserLastname,
                                           BSTR* UserLogin, BSTR* UserGroup, BSTR* WorkstationName,
                                           VARIANT_BOOL* IsLoggedIn, short* LoginMethod, short* Rights, BSTR* sextra,
                                           LONG* result) override {
    return Guard("GetSessionInfo", [&] {
      SessionData s;
      s.Extra = In(sextra);
      const LONG r = appl_.GetSessionInfo(s);
      if (IsLoggedIn) *IsLoggedIn = Bool(s.IsLoggedIn);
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
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE GetRespPerson(LONG* rpID, BSTR* rpPrefix, BSTR* rpFirstname, BSTR* rpLastname, BSTR* rpGUID,
                                          BSTR* rpShortname, BSTR* rpContactInfo, BSTR* rpEMail, BSTR* rpLoginname,
                                          LONG* rpType, LONG* result) override {
    return Guard("GetRespPerson", [&] {
      RespPerson p;
      const LONG r = appl_.GetRespPerson(p);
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
      if (result) *result = r;
    });
  }
  HRESULT STDMETHODCALLTYPE GetGeneralInfo(ggis*, BSTR* result) override {
    // No general information is defined for the host yet: the licence name reads empty.
    return Guard("GetGeneralInfo", [&] { Out(result, ""); });
  }

 private:
  // Runs an operation; an unexpected failure inside becomes the raised error callers of the link
  // expect: number -100, source "QXLink.Appl." + operation. (The operations that report by
  // message box do so inside and return the result reached so far.)
  template <typename F>
  static HRESULT Guard(const char* operation, F&& body) {
    const std::string source = std::string("QXLink.Appl.") + operation;
    try {
      body();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return RaiseOperationError(source, "out of memory");
    } catch (const std::exception& e) {
      return RaiseOperationError(source, e.what());
    }
  }
  static HRESULT RaiseOperationError(const std::string& source, const char* what) {
    return Raise(static_cast<HRESULT>(kRaisedError), source,
                 source + " error " + std::to_string(kRaisedError) + "\r\n" + what);
  }

  SystemClock clock_;
  ConnHostInfo hostInfo_;
  MessageBoxNotifier notifier_;
  ProcessLauncher launcher_;
  Win32MachineInfo machine_;
  AdoPatientDatabase database_;
  Appl appl_;
};

}  // namespace

HRESULT CreateApplObject(REFIID iid, void** out) { return com::CreateDispatchObject<ApplObject>(iid, out); }

}  // namespace qx::link
