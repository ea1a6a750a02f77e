#include "link/operation_failures.h"

#include <new>

namespace qx::link {

namespace {

enum class Style {
  Raise,           // source + " error " + number + CR LF + description
  RaiseWithColon,  // source + " error: " + number + CR LF + description
  Box,             // prefix + number + " " + description
  BoxOnTwoLines,   // prefix + number + CR LF + description
  ResultOnly,
};

struct Entry {
  const char* Method;
  Style How;
  const char* Name;  // Raise: the operation in the source ("QXLink.Appl." + Name); Box: the prefix
};

// Operations not listed raise, with their own name as the source.
const Entry kOperations[] = {
    {"InitApplication", Style::Box, "QXLink.Appl.InitApplication error: "},
    {"GetComputerOrClientName", Style::BoxOnTwoLines, "QXLink.GetComputerOrClientName ERROR: "},
    {"GetCurrentPatient", Style::ResultOnly, nullptr},
    {"FindPatient", Style::ResultOnly, nullptr},
    {"ShowPatient", Style::Raise, "ShowPatientEx"},
    {"AddPatient", Style::Raise, "AddPatientEx"},
    {"ChangePatient", Style::Raise, "ChangePatientEx"},
    {"GetCurrentPatientFolder", Style::ResultOnly, nullptr},
    {"SearchImage", Style::ResultOnly, nullptr},
    // The only GetImage message the host link knew is its time-out; an unexpected failure is
    // named as what it is, in the form of the other image operations.
    {"GetImage", Style::Box, "GetImage: "},
    {"FindImages", Style::Box, "FindImages: "},
    {"GetSelectedImageInfo", Style::Box, "GetSelectedImageInfo: "},
    {"GetSelectedImageCard", Style::RaiseWithColon, "GetSelectedImageCard"},
    {"UserLoginEx", Style::Raise, "Userloginex"},
    {"UserLogout", Style::ResultOnly, nullptr},
    {"GetGeneralInfo", Style::ResultOnly, nullptr},
};

}  // namespace

CaughtError CurrentError() {
  try {
    throw;
  } catch (const LinkError& e) {
    return {e.Number(), e.what()};
  } catch (const std::bad_alloc&) {
    return {kOutOfMemory, "Out of memory"};
  } catch (const std::exception& e) {
    return {kInvalidCall, e.what()};
  } catch (...) {
    return {kInvalidCall, "Unexpected error"};
  }
}

OperationFailure FailureOf(const std::string& method, const CaughtError& error) {
  Style how = Style::Raise;
  std::string name = method;
  for (const Entry& e : kOperations) {
    if (method == e.Method) {
      how = e.How;
      if (e.Name) name = e.Name;
    }
  }
  const std::string number = std::to_string(error.Number);
  OperationFailure f;
  switch (how) {
    case Style::Raise:
    case Style::RaiseWithColon:
      f.Report = FailureReport::Raise;
      f.Source = "QXLink.Appl." + name;
      f.Text = f.Source + (how == Style::Raise ? " error " : " error: ") + number + "\r\n" + error.Description;
      break;
    case Style::Box:
    case Style::BoxOnTwoLines:
      f.Report = FailureReport::MessageBox;
      f.Text = name + number + (how == Style::Box ? " " : "\r\n") + error.Description;
      break;
    case Style::ResultOnly: f.Report = FailureReport::ResultOnly; break;
  }
  return f;
}

}  // namespace qx::link
