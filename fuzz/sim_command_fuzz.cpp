// libFuzzer target: the simulated sensor's remote command parser over any line, and the
// commands it accepts carried out against a simulation. A parsed command must be one the parser
// could have been given: numbers in range, an "image" path without surrounding blanks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sensor_usb/sim/sim_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const auto command = tkr::sim::ParseSimCommand(line);
  if (!command) return 0;
  if (command->A < 0 || command->B < 0) std::abort();
  if (command->What == tkr::sim::SimCommand::Verb::Image) {
    const std::string& path = command->Text;
    if (path.empty() || path.find_first_of(" \t\r\n") == 0 || line.find(path) == std::string::npos) std::abort();
  }
  // A fresh simulation has no sensor, so an exposure finds none and makes no frame.
  tkr::sim::SimBackend sim;
  (void)tkr::sim::ApplySimCommand(sim, *command);
  if (command->What == tkr::sim::SimCommand::Verb::Add) (void)tkr::sim::ApplySimCommand(sim, *command);
  return 0;
}
