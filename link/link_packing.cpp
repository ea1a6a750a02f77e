/*
 * Copies patient and image-search data between their structs and the fixed records through tables
 * that pair each record field with a struct member, so packing and reading walk the same table in
 * the same order. The patient table serves both record sizes: the basic record uses only its
 * leading entries, and the extended record uses all of them.
 */
#include "link/link_packing.h"

#include <iterator>

namespace qx::link {

namespace {

// Which field of the record carries which member.
template <typename Data>
struct Mapping {
  Field Where;
  std::string Data::*Member;
};

// The patient record's fields, the other ids (extended record only) last.
const Mapping<PatientData> kPatientFields[] = {
    {patient::kId, &PatientData::PatID},          {patient::kFName, &PatientData::FName},
    {patient::kLName, &PatientData::LName},       {patient::kAdress, &PatientData::Adress},
    {patient::kTelOne, &PatientData::TelOne},     {patient::kTelTwo, &PatientData::TelTwo},
    {patient::kSex, &PatientData::Sex},           {patient::kEmail, &PatientData::Email},
    {patient::kMobile, &PatientData::Mobile},     {patient::kBirthdate, &PatientData::Birthdate},
    {patient::kComments, &PatientData::Comments}, {patient::kOtherIds, &PatientData::OtherIDs},
};
// The number of leading entries of kPatientFields that the basic record uses; of the table's 12
// entries, this holds only while the other ids stay last.
constexpr std::size_t kPatientFieldsWithoutOtherIds = 11;

// The image-search record's search fields; the original path is the caller's.
const Mapping<ImageData> kImageSearchFields[] = {
    {imgsearch::kDate, &ImageData::Date},
    {imgsearch::kComment, &ImageData::Comment},
    {imgsearch::kType, &ImageData::ImageType},
    {imgsearch::kPatient, &ImageData::PatientID},
    {imgsearch::kPicture, &ImageData::PictureID},
    {imgsearch::kToothGroups, &ImageData::ToothGroups},
    {imgsearch::kToothGroupName, &ImageData::ToothGroupName},
    {imgsearch::kXray, &ImageData::Xraydata},
};

std::size_t PatientFieldCount(bool extended) {
  return extended ? std::size(kPatientFields) : kPatientFieldsWithoutOtherIds;
}

}  // namespace

void PackPatient(Record& r, const PatientData& p, bool extended) {
  for (std::size_t i = 0; i < PatientFieldCount(extended); ++i) {
    r.SetText(kPatientFields[i].Where, p.*kPatientFields[i].Member);
  }
}

// With extended false the other ids are not read and stay empty in the result.
PatientData ReadPatient(const Record& r, bool extended) {
  PatientData p;
  for (std::size_t i = 0; i < PatientFieldCount(extended); ++i) {
    p.*kPatientFields[i].Member = r.Text(kPatientFields[i].Where);
  }
  return p;
}

void PackImageSearch(Record& r, const ImageData& d) {
  for (const auto& f : kImageSearchFields) r.SetText(f.Where, d.*f.Member);
}

ImageData ReadImageSearch(const Record& r) {
  ImageData d;
  for (const auto& f : kImageSearchFields) d.*f.Member = r.Text(f.Where);
  // The original path is kept out of the table so that PackImageSearch leaves it to its caller;
  // reading always takes it back in.
  d.OrgPath = r.Text(imgsearch::kOrgPath);
  return d;
}

}  // namespace qx::link
