#pragma once
// The link state shared by all Appl objects of one thread: the control message, the host
// window with the version it identified itself with and its saved parent, the installed host's
// names, executable and version, stub mode and a missing connection provider.
#include <windows.h>

#include <string>

namespace qx::link {

struct LinkState {
  UINT ControlMessage = 0;
  HWND HostWindow = nullptr;
  // "major.minor.revision" of the host whose window HostWindow is, from its identification:
  // whether the host has sessions is decided from it. Empty while no host is known.
  std::string ConnectedVersion;
  HWND SavedParent = nullptr;
  bool Reparented = false;  // SavedParent is valid (it may be the desktop, 0)
  // The installed host as the connection provider reports it (HostVersion: its file version).
  std::string AppName, Company, Executable, HostVersion, HostKey;
  bool StubMode = false;
  bool ProviderMissing = false;

  void Connect(HWND window, const std::string& version) {
    HostWindow = window;
    ConnectedVersion = version;
  }
  void ForgetHost() {
    HostWindow = nullptr;
    ConnectedVersion.clear();
  }
};

// The calling thread's link state.
LinkState& ThreadLinkState();

}  // namespace qx::link
