#pragma once
// The link state shared by all Appl objects of one thread: the control message, the host
// window and its saved parent, the host's names, executable and version, stub mode and a
// missing connection provider.
#include <windows.h>

#include <string>

namespace qx::link {

struct LinkState {
  UINT ControlMessage = 0;
  HWND HostWindow = nullptr;
  HWND SavedParent = nullptr;
  bool Reparented = false;  // SavedParent is valid (it may be the desktop, 0)
  std::string AppName, Company, Executable, HostVersion, HostKey;
  bool StubMode = false;
  bool ProviderMissing = false;
};

// The calling thread's link state.
LinkState& ThreadLinkState();

}  // namespace qx::link
