#pragma once
// The simulation's remote control inside the process that simulates (the plug-in): a thread
// reads commands (see sim_command.h) from the mailslot and carries them out. Only the program
// that asks for it listens; the thread keeps the simulation's DLL loaded and ends with the
// process.
namespace tkr::sim {

class SimBackend;

// Starts listening; true when this process listens (now or already). False when another
// process holds the mailslot.
bool StartRemoteControl(SimBackend& sim);

// For the other side: sends one command line; false when no simulation listens.
bool SendSimulatorCommand(const char* line);

}  // namespace tkr::sim
