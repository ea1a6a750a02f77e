#pragma once
// The patient and image data that travel in the control channel's records, and their packing
// into and out of those records. Both sides use it: Appl for its requests and the host's replies,
// the reference host (qxhost --control) for the requests it reads and the replies it builds.
#include <string>

#include "link/link_records.h"

namespace qx::link {

struct PatientData {
  std::string PatID, FName, LName, Sex, Adress, TelOne, TelTwo, Mobile, Email, Birthdate, Comments, OtherIDs;
};

struct ImageData {
  std::string PictureID, PatientID, Date, ImageType, ToothGroupName, Comment, ToothGroups, Xraydata, OrgPath;
};

// Patient record (1005 to 1008, 1016). `extended`: the 3524-byte record, which also carries the
// other ids.
void PackPatient(Record& r, const PatientData& p, bool extended);
PatientData ReadPatient(const Record& r, bool extended);

// Image-search record (1012, 1015, 1017): the eight search fields, `Date` as given. The original
// path (1017 only) is set by the caller.
void PackImageSearch(Record& r, const ImageData& d);
// Every field of the record, the original path included.
ImageData ReadImageSearch(const Record& r);

}  // namespace qx::link
