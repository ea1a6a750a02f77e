/*
 * Holds the state of a pretend imaging host and answers link requests from it. Apply reads one
 * model line, a verb then its text, into version, names, patients, images, users, session and
 * misbehaviour fields. Handle copies a request's bytes into a cleared Record of the size its code
 * expects. It then looks up or changes patients, images and the login session, and packs a reply
 * Record into an Answer. Describe turns the same request into one log line. Handle and Apply share
 * current_, selected_ and the session fields, so a reply can depend on earlier requests as well as
 * on the model lines.
 */
#include "tools/qxhost/control_model.h"

#include <cstdlib>
#include <sstream>

namespace qx::host {

using namespace qx::link;

namespace {

// Empty parts are kept, and there is always at least one: "" gives {""}, "a||b" gives
// {"a","","b"}, and a trailing separator adds an empty last part.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A missing part reads as an empty string, so a short model line fills only its leading fields.
std::string Part(const std::vector<std::string>& p, std::size_t i) { return i < p.size() ? p[i] : std::string(); }

// The parts of a "patient" model line: id|first|last|birthdate|sex|adress|telone|teltwo|mobile|
// email|comments.
const std::vector<std::string ModelPatient::*> kPatientLine = {
    &ModelPatient::PatID,  &ModelPatient::FName,  &ModelPatient::LName,   &ModelPatient::Birthdate,
    &ModelPatient::Sex,    &ModelPatient::Adress, &ModelPatient::TelOne,  &ModelPatient::TelTwo,
    &ModelPatient::Mobile, &ModelPatient::Email,  &ModelPatient::Comments};
// The parts of an "image" model line: patient|picture|date|type|comment|toothgroups|
// toothgroupname|xray|path.
const std::vector<std::string ModelImage::*> kImageLine = {
    &ModelImage::PatientID,      &ModelImage::PictureID, &ModelImage::Date,
    &ModelImage::ImageType,      &ModelImage::Comment,   &ModelImage::ToothGroups,
    &ModelImage::ToothGroupName, &ModelImage::Xraydata,  &ModelImage::OrgPath};

// Assigns parts to members in table order through pointers to members, so the two tables fix the
// column order of model lines; parts beyond the table are ignored.
template <typename Data>
Data FromParts(const std::vector<std::string>& parts, const std::vector<std::string Data::*>& members) {
  Data d;
  for (std::size_t i = 0; i < members.size(); ++i) d.*members[i] = Part(parts, i);
  return d;
}

// The record is cleared before the copy, so fields that a short request does not reach read as
// cleared rather than as leftovers.
Record Request(std::size_t size, const unsigned char* data, std::size_t length) {
  Record r(size);
  r.Clear();
  r.CopyFrom(data, length);
  return r;
}

// An answer always carries the whole record at its full size, however many bytes the request had.
Answer ToAnswer(std::uint32_t code, const Record& r) {
  return Answer{code, std::vector<unsigned char>(r.Data(), r.Data() + r.Size())};
}

// An image of the model as the image-search record carries it, with its original path.
void FillImage(Record& r, const ModelImage& m) {
  // The search fields are packed first, and the original path is then set in its own field.
  PackImageSearch(r, m);
  r.SetText(imgsearch::kOrgPath, m.OrgPath);
}

}  // namespace

bool ControlModel::Apply(const std::string& line) {
  // The verb is everything before the first space; with no space the whole line is the verb and
  // rest is empty.
  const std::size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  // Split always returns at least one part, so p[0] in the misbehave branch always exists.
  const auto p = Split(rest, '|');
  // Empty lines and lines whose verb starts with '#' are accepted and change nothing.
  if (verb.empty() || verb[0] == '#') return true;
  if (verb == "version") {
    const auto v = Split(rest, '.');
    // Exactly three dotted parts are needed: "3.1.1199" sets 3, 1 and 1199. atoi turns a part that
    // is not a number into 0.
    if (v.size() != 3) return false;
    major_ = std::atoi(v[0].c_str());
    minor_ = std::atoi(v[1].c_str());
    revision_ = std::atoi(v[2].c_str());
  } else if (verb == "name") {
    name_ = rest;
  } else if (verb == "title") {
    title_ = rest;
  } else if (verb == "class") {
    class_ = rest;
  } else if (verb == "patient") {
    patients_.push_back(FromParts<ModelPatient>(p, kPatientLine));
  } else if (verb == "current") {
    current_ = rest;
  } else if (verb == "image") {
    images_.push_back(FromParts<ModelImage>(p, kImageLine));
  } else if (verb == "selected") {
    selected_ = rest;
  } else if (verb == "user") {
    // A user line has seven parts, and the seventh is the numeric id: "user
    // a|pw|Dr|Ann|Lee|staff|5" gives Id 5.
    users_.push_back(ModelUser{Part(p, 0), Part(p, 1), Part(p, 2), Part(p, 3), Part(p, 4), Part(p, 5),
                               std::atoi(Part(p, 6).c_str())});
  } else if (verb == "loggedin") {
    // Only exactly "1" marks the session as logged in; any other text clears it.
    sessionLoggedIn_ = rest == "1";
  } else if (verb == "resp") {
    // Kept as raw text and split only when a kRespPerson command asks for it.
    respPerson_ = rest;
  } else if (verb == "worklist") {
    worklistCount_ = std::atoi(rest.c_str());
  } else if (verb == "misbehave") {
    if (p[0] == "silent") {
      mode_ = Misbehaviour::Silent;
    } else if (p[0] == "wrongcode") {
      mode_ = Misbehaviour::WrongCode;
    } else if (p[0] == "close") {
      mode_ = Misbehaviour::Close;
    } else if (p[0].rfind("late ", 0) == 0) {
      mode_ = Misbehaviour::Late;
      lateMs_ = static_cast<unsigned>(std::atoi(p[0].c_str() + 5));
    } else {
      return false;
    }
  } else {
    return false;
  }
  return true;
}

// Packs the window value as a signed 32-bit number, together with the model's version and name.
Answer ControlModel::Identification(std::uint32_t window) const {
  Record r(ident::kSize);
  r.SetI32(ident::kWindow, static_cast<std::int32_t>(window));
  r.SetI32(ident::kMajor, major_);
  r.SetI32(ident::kMinor, minor_);
  r.SetI32(ident::kRevision, revision_);
  r.SetText(ident::kName, name_);
  return ToAnswer(kIdentify, r);
}

// An empty id never matches, even when a patient has an empty PatID. When ids repeat, the first
// patient wins.
ModelPatient* ControlModel::FindPatient(const std::string& id) {
  for (auto& p : patients_) {
    if (!id.empty() && p.PatID == id) return &p;
  }
  return nullptr;
}

// An empty picture id can match an image with an empty PictureID, which is why the selected-image
// cases also test that selected_ is not empty.
const ModelImage* ControlModel::FindImage(const std::string& picture) const {
  for (const auto& m : images_) {
    if (m.PictureID == picture) return &m;
  }
  return nullptr;
}

std::optional<Answer> ControlModel::Handle(std::uint32_t code, const unsigned char* data, std::size_t length) {
  switch (code) {
    case kFindPatient: {
      Record r = Request(search::kSize, data, length);
      Record out(search::kSize);
      // The reply always echoes the id asked for. First name, last name and the found flag are set
      // only on a match, so a miss leaves them as the new record holds them.
      out.SetText(search::kId, r.Text(search::kId));
      if (const ModelPatient* p = FindPatient(r.Text(search::kId))) {
        out.SetText(search::kFirst, p->FName);
        out.SetText(search::kLast, p->LName);
        out.SetI32(search::kFound, 1);
      }
      return ToAnswer(code, out);
    }
    case kShowPatient: {
      Record r = Request(search::kSize, data, length);
      // Showing an unknown id leaves the current patient as it was, and no reply is sent.
      if (FindPatient(r.Text(search::kId))) current_ = r.Text(search::kId);
      return std::nullopt;
    }
    case kAddPatient:
    case kAddPatientEx:
    case kChangePatient:
    case kChangePatientEx: {
      // The Ex codes read the larger patient record.
      const bool extended = code == kAddPatientEx || code == kChangePatientEx;
      Record r = Request(extended ? patient::kExSize : patient::kSize, data, length);
      ModelPatient p = ReadPatient(r, extended);
      // Add only inserts unknown ids and change only overwrites known ones. Adding a known id or
      // changing an unknown one does nothing. An empty id is never found, so each add of one
      // appends another entry.
      if (ModelPatient* old = FindPatient(p.PatID)) {
        if (code == kChangePatient || code == kChangePatientEx) *old = p;
      } else if (code == kAddPatient || code == kAddPatientEx) {
        patients_.push_back(p);
      }
      return std::nullopt;
    }
    case kCurrentPatient: {
      Record out(patient::kSize);
      // With no current patient, the reply is an unfilled record of the plain patient size.
      if (const ModelPatient* p = FindPatient(current_)) PackPatient(out, *p, false);
      return ToAnswer(code, out);
    }
    case kGetImage: {
      Record r = Request(imginfo::kSize, data, length);
      Record out(imginfo::kSize);
      if (const ModelImage* m = FindImage(r.Text(imginfo::kId))) out.SetText(imginfo::kReplyPath, m->OrgPath);
      return ToAnswer(code, out);
    }
    case kSearchImage:
    case kFindImages: {
      const bool find = code == kFindImages;
      // FindImages takes the patient id from an image-search request, SearchImage takes it from
      // the id field of an image-info request. Both answer with the first image of that patient,
      // under the code kSearchImage.
      Record r = Request(find ? imgsearch::kSize : imginfo::kSize, data, length);
      const std::string patientId = r.Text(find ? imgsearch::kPatient : imginfo::kId);
      Record out(imgsearch::kSize);
      for (const auto& m : images_) {
        if (m.PatientID == patientId) {
          FillImage(out, m);
          break;
        }
      }
      return ToAnswer(kSearchImage, out);
    }
    case kSelectedImageInfo: {
      Record out(imgsearch::kSize);
      // Requires a selection that is not empty, since FindImage("") would match an image whose
      // picture id is empty.
      if (const ModelImage* m = FindImage(selected_); m && !selected_.empty()) FillImage(out, *m);
      return ToAnswer(code, out);
    }
    case kSelectedImageCard: {
      Record r = Request(card::kSize, data, length);
      Record out(card::kSize);
      if (const ModelImage* m = FindImage(selected_); m && !selected_.empty()) {
        // A card id of 0 in the request is answered as 1; any other id is echoed.
        out.SetI32(card::kCardId, r.I32(card::kCardId) == 0 ? 1 : r.I32(card::kCardId));
        out.SetText(card::kPatient, m->PatientID);
        out.SetText(card::kXml, "<imagecard picture=\"" + m->PictureID + "\"/>");
        out.SetText(card::kPath, m->OrgPath);
      }
      return ToAnswer(code, out);
    }
    case kLogin:
    case kGroupLogin: {
      Record r = Request(login::kSize, data, length);
      // The reply starts as a copy of the request, so every field not set below comes back as it
      // was sent.
      Record out = r;
      out.SetI32(login::kResult, 0);
      for (std::size_t i = 0; i < users_.size(); ++i) {
        const ModelUser& u = users_[i];
        // Every user is checked, and a later match overwrites an earlier one, so with duplicate
        // logins the last matching user is the one logged in. No match leaves result 0 and the
        // session as it was.
        if (u.Login == r.Text(login::kName) && u.Password == r.Text(login::kPassword)) {
          out.SetI32(login::kResult, 1);
          out.SetText(login::kPrefix, u.Prefix);
          out.SetText(login::kFirst, u.First);
          out.SetText(login::kLast, u.Last);
          loggedInIndex_ = i;
          sessionLoggedIn_ = true;
          // The rights the caller sent are kept for the session command, narrowed to 16 bits.
          sessionRights_ = static_cast<std::int16_t>(r.I32(login::kRights));
        }
      }
      return ToAnswer(code, out);
    }
    case kLogout: {
      Record out(login::kSize);
      // The result tells whether a session was open, so a second logout in a row answers 0.
      out.SetI32(login::kResult, sessionLoggedIn_ ? 1 : 0);
      sessionLoggedIn_ = false;
      return ToAnswer(code, out);
    }
    case kExtended: {
      Record r = Request(ext::kSize, data, length);
      Record out = r;
      switch (r.I32(ext::kCommand)) {
        case ext::kWorklist: out.SetText(ext::TextField(1), std::to_string(worklistCount_)); break;
        case ext::kRespPerson: {
          // The resp line holds id|type followed by eight texts: "7|2|S|Ann|Lee|Dr|x|e|g|ann"
          // gives param2 7, param3 2, and text fields 1 to 8 from parts 2 to 9. param1 is 1
          // whenever a resp line was given.
          const auto p = Split(respPerson_, '|');
          out.SetI32(ext::kParam1, respPerson_.empty() ? 0 : 1);
          out.SetI32(ext::kParam2, std::atoi(Part(p, 0).c_str()));
          out.SetI32(ext::kParam3, std::atoi(Part(p, 1).c_str()));
          for (int t = 1; t <= 8; ++t) out.SetText(ext::TextField(t), Part(p, 1 + t));
          break;
        }
        case ext::kShowObject: {
          // Images are known by their position in the model, counted from 1.
          const std::int32_t id = r.I32(ext::kParam2);
          // Only object kind 3 in param1 is answered. With three images in the model, ids 1 to 3
          // are known and 0 or 4 are not.
          const bool known = r.I32(ext::kParam1) == 3 && id >= 1 && static_cast<std::size_t>(id) <= images_.size();
          out.SetI32(ext::kParam1, known ? 1 : 0);
          break;
        }
        case ext::kSession: {
          const bool in = sessionLoggedIn_;
          // The index is checked against users_ because a "loggedin 1" model line can open a
          // session without any login. In that case the id is 0 and the user texts are empty.
          const ModelUser* u = in && loggedInIndex_ < users_.size() ? &users_[loggedInIndex_] : nullptr;
          out.SetI32(ext::kParam1, 1);
          out.SetI32(ext::kParam2, u ? u->Id : 0);
          out.SetI32(ext::kParam3, in ? 1 : 0);
          out.SetI32(ext::kParam4, in ? 1 : 0);
          // The session's rights go out as a floating value, 0 when no one is logged in.
          out.SetF64(ext::kFloat, in ? sessionRights_ : 0);
          out.SetText(ext::TextField(2), u ? u->Prefix : "");
          out.SetText(ext::TextField(3), u ? u->First : "");
          out.SetText(ext::TextField(4), u ? u->Last : "");
          out.SetText(ext::TextField(5), u ? u->Login : "");
          out.SetText(ext::TextField(6), u ? u->Group : "");
          out.SetText(ext::TextField(7), "QXHOST");
          // Text field 8 echoes the request's text field 6 after "echo:".
          out.SetText(ext::TextField(8), "echo:" + r.Text(ext::TextField(6)));
          break;
        }
        // An unknown command answers param1 0, and every other field is copied from the request.
        default: out.SetI32(ext::kParam1, 0);
      }
      return ToAnswer(code, out);
    }
    // Unknown codes give no answer, and ControlHost then sends nothing back.
    default: return std::nullopt;
  }
}

std::string ControlModel::Describe(std::uint32_t code, const unsigned char* data, std::size_t length) const {
  std::ostringstream o;
  // Code and raw length come first, so every request logs at least those.
  o << "RECV code=" << code << " size=" << length;
  switch (code) {
    case kFindPatient:
    case kShowPatient: {
      Record r = Request(search::kSize, data, length);
      o << " id=" << r.Text(search::kId) << " text2=" << r.Text(search::kFirst);
      break;
    }
    case kAddPatient:
    case kAddPatientEx:
    case kChangePatient:
    case kChangePatientEx: {
      // Always read at the extended size, so a plain request shows empty extended fields; the
      // other ids are printed only when the request was long enough to hold them.
      Record r = Request(patient::kExSize, data, length);
      o << " id=" << r.Text(patient::kId) << " last=" << r.Text(patient::kLName)
        << " mobile=" << r.Text(patient::kMobile);
      if (length >= patient::kExSize) o << " other=" << r.Text(patient::kOtherIds);
      break;
    }
    case kFindImages: {
      Record r = Request(imgsearch::kSize, data, length);
      o << " date=[" << r.Text(imgsearch::kDate) << "]";
      break;
    }
    case kLogin:
    case kGroupLogin: {
      Record r = Request(login::kSize, data, length);
      // "method" prints the request's result field as the caller sent it.
      o << " login=" << r.Text(login::kName) << " method=" << r.I32(login::kResult) << " rights=";
      const std::pair<std::size_t, const char*> rights[] = {
          {login::kEdit, "edit"},     {login::kApprove, "approve"}, {login::kDelete, "delete"},
          {login::kAdmin, "admin"},   {login::kCapture, "capture"}, {login::kPrint, "print"},
          {login::kExport, "export"}, {login::kImport, "import"},   {login::kNinth, "ninth"}};
      for (const auto& [at, name] : rights) {
        // Each nonzero 16-bit flag prints its name with a trailing comma: with edit and print set,
        // the line reads "rights=edit,print,".
        if (r.I16(at)) o << name << ",";
      }
      o << " lrights=" << r.I32(login::kRights) << " group=" << r.Text(login::kGroup);
      break;
    }
    case kExtended: {
      Record r = Request(ext::kSize, data, length);
      o << " command=" << r.I32(ext::kCommand) << " p1=" << r.I32(ext::kParam1) << " p2=" << r.I32(ext::kParam2)
        << " p3=" << r.I32(ext::kParam3) << " text1=" << r.Text(ext::TextField(1));
      break;
    }
    default: break;
  }
  return o.str();
}

}  // namespace qx::host
