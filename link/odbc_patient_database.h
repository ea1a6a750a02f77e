#pragma once
// The host database's root folder and patient numbers read through ODBC with the wide
// functions. The patient id travels as a bound parameter, never as part of the SQL text.
// This reaches the same tables as the connection QXConn hands out, where ADO is not available.
#include <string>

#include "link/link_services.h"

namespace qx::link {

class OdbcPatientDatabase : public PatientDatabase {
 public:
  explicit OdbcPatientDatabase(std::string connectString) : connectString_(std::move(connectString)) {}
  std::optional<std::string> RootFolder(const std::string& company, const std::string& app) override;
  std::optional<std::int64_t> PatientNumber(const std::string& company, const std::string& app,
                                            const std::string& patientId) override;

 private:
  // Field `field` of the first row of `sql`; `parameter`, when given, is bound to its one marker.
  std::optional<std::string> FirstRowField(const std::wstring& sql, const std::wstring& field,
                                           const std::string* parameter);

  std::string connectString_;
};

}  // namespace qx::link
