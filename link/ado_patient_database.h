#pragma once
// The host database's root folder and patient numbers read on the ADO connection that QXConn's
// Conn.GetConnection hands out, through an ADO command whose one parameter carries the patient
// id (never pasted into the SQL text). Objects are reached late-bound by name.
#include "link/link_services.h"

namespace qx::link {

class AdoPatientDatabase : public PatientDatabase {
 public:
  std::optional<std::string> RootFolder(const std::string& company, const std::string& app) override;
  std::optional<std::int64_t> PatientNumber(const std::string& company, const std::string& app,
                                            const std::string& patientId) override;
};

}  // namespace qx::link
