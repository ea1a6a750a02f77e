#include "link/link_packing.h"

namespace qx::link {

void PackPatient(Record& r, const PatientData& p, bool extended) {
  r.SetText(patient::kId, p.PatID);
  r.SetText(patient::kFName, p.FName);
  r.SetText(patient::kLName, p.LName);
  r.SetText(patient::kAdress, p.Adress);
  r.SetText(patient::kTelOne, p.TelOne);
  r.SetText(patient::kTelTwo, p.TelTwo);
  r.SetText(patient::kSex, p.Sex);
  r.SetText(patient::kEmail, p.Email);
  r.SetText(patient::kMobile, p.Mobile);
  r.SetText(patient::kBirthdate, p.Birthdate);
  r.SetText(patient::kComments, p.Comments);
  if (extended) r.SetText(patient::kOtherIds, p.OtherIDs);
}

PatientData ReadPatient(const Record& r, bool extended) {
  PatientData p;
  p.PatID = r.Text(patient::kId);
  p.FName = r.Text(patient::kFName);
  p.LName = r.Text(patient::kLName);
  p.Adress = r.Text(patient::kAdress);
  p.TelOne = r.Text(patient::kTelOne);
  p.TelTwo = r.Text(patient::kTelTwo);
  p.Sex = r.Text(patient::kSex);
  p.Email = r.Text(patient::kEmail);
  p.Mobile = r.Text(patient::kMobile);
  p.Birthdate = r.Text(patient::kBirthdate);
  p.Comments = r.Text(patient::kComments);
  if (extended) p.OtherIDs = r.Text(patient::kOtherIds);
  return p;
}

void PackImageSearch(Record& r, const ImageData& d) {
  r.SetText(imgsearch::kDate, d.Date);
  r.SetText(imgsearch::kComment, d.Comment);
  r.SetText(imgsearch::kType, d.ImageType);
  r.SetText(imgsearch::kPatient, d.PatientID);
  r.SetText(imgsearch::kPicture, d.PictureID);
  r.SetText(imgsearch::kToothGroups, d.ToothGroups);
  r.SetText(imgsearch::kToothGroupName, d.ToothGroupName);
  r.SetText(imgsearch::kXray, d.Xraydata);
}

ImageData ReadImageSearch(const Record& r) {
  ImageData d;
  d.PictureID = r.Text(imgsearch::kPicture);
  d.PatientID = r.Text(imgsearch::kPatient);
  d.Date = r.Text(imgsearch::kDate);
  d.ImageType = r.Text(imgsearch::kType);
  d.ToothGroupName = r.Text(imgsearch::kToothGroupName);
  d.Comment = r.Text(imgsearch::kComment);
  d.ToothGroups = r.Text(imgsearch::kToothGroups);
  d.Xraydata = r.Text(imgsearch::kXray);
  d.OrgPath = r.Text(imgsearch::kOrgPath);
  return d;
}

}  // namespace qx::link
