#pragma once
// The production services of Appl: the system clock with message-aware pauses, message boxes,
// starting the host, the machine's names and the registry, and the host data of QXConn's Conn.
#include "link/link_services.h"

namespace qx::link {

class SystemClock : public Clock {
 public:
  std::uint64_t NowMs() override;
  // Returns as soon as a message arrives for the thread, at the latest after 1 ms.
  void Pause() override;
};

class MessageBoxNotifier : public Notifier {
 public:
  void Inform(const std::string& text) override;
};

class ProcessLauncher : public Launcher {
 public:
  bool Launch(const std::string& commandLine, std::string& error) override;
};

class Win32MachineInfo : public MachineInfo {
 public:
  std::string ComputerName() override;
  std::string Environment(const std::string& name) override;
  std::string MachineSetting(const std::string& hostKey, const std::string& section, const std::string& key) override;
};

// GetHostInfoEx of QXConn's Conn, created by its class identifier and called by name.
class ConnHostInfo : public HostInfoSource {
 public:
  Result Get(HostInfo& info, std::string& error) override;
};

}  // namespace qx::link
