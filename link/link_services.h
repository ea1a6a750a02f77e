#pragma once
// What Appl needs from outside the control channel, each behind a small interface so tests can
// put their own in: the host's installation data, message boxes, starting the host, the
// machine's names, the registry settings and the host's database.
#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <optional>
#include <string>

#include "link/clock.h"

namespace qx::link {

struct HostInfo {
  std::string Company, AppName, Executable;
  std::int32_t Major = 0, Minor = 0, Revision = 0;
};

class HostInfoSource {
 public:
  enum class Result { Ok, ProviderMissing, Failed };
  virtual ~HostInfoSource() = default;
  // On Failed, `error` holds "number" + CR LF + description.
  virtual Result Get(HostInfo& info, std::string& error) = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // An information message box with an OK button.
  virtual void Inform(const std::string& text) = 0;
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the command line minimised without activation; false when nothing was started.
  virtual bool Launch(const std::string& commandLine, std::string& error) = 0;
};

class MachineInfo {
 public:
  virtual ~MachineInfo() = default;
  virtual std::string ComputerName() = 0;
  virtual std::string Environment(const std::string& name) = 0;
  // A machine value below the host key; multi-strings keep their NUL separators.
  virtual std::string MachineSetting(const std::string& hostKey, const std::string& section,
                                     const std::string& key) = 0;
};

class PatientDatabase {
 public:
  virtual ~PatientDatabase() = default;
  // The active root folder; nothing when the database cannot be reached or has none.
  virtual std::optional<std::string> RootFolder(const std::string& company, const std::string& app) = 0;
  // The database number of the patient with this id (passed as a parameter, never as SQL text).
  virtual std::optional<std::int64_t> PatientNumber(const std::string& company, const std::string& app,
                                                    const std::string& patientId) = 0;
};

struct ApplServices {
  Clock* Time;
  HostInfoSource* Host;
  Notifier* Notify;
  Launcher* Launch;
  MachineInfo* Machine;
  PatientDatabase* Database;  // may be null: no folder is found
  // The COM object that owns the link, held while a callback of the link's own runs (the
  // text-output timer may show a message box, and the caller may let the object go meanwhile);
  // null: nothing to hold.
  IUnknown* Owner = nullptr;
};

}  // namespace qx::link
