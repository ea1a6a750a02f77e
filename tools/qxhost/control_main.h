#pragma once
// qxhost --control: the host's side of the control channel for the host link library.
namespace qx::host {

// argv[1] is "--control". Returns the process exit code.
int RunControl(int argc, char** argv);

}  // namespace qx::host
