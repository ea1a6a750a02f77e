#pragma once
// The simulated sensor's remote commands: one line of text each, sent by another process (a
// test, the main job) to the simulation running inside the plug-in.
//   expose ID         an X-ray exposure reaches every sensor with identifier ID
//   fault N CODE      fault CODE (see Fault) on sensor N (0-based, in the order added)
//   add ID LARGE      a sensor with identifier ID is plugged in (LARGE 1 for the large size)
//   image ID PATH     (PATH at most kMostImagePathLength characters) the next exposure of sensor ID delivers the raw
//   image file PATH (named
//                     like a raw file, "DATE_TIME_W_H.raw", any size) in place of its frame;
//                     PATH must be a local absolute path ("C:\..."): relative, UNC and device
//                     paths are refused
//   clear             every sensor is gone
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sensor_usb/sim/simulated_sensor.h"

namespace tkr::sim {

struct SimCommand {
  enum class Verb { Expose, Fault, Add, Image, Clear } What = Verb::Clear;
  std::int32_t A = 0;
  std::int32_t B = 0;
  std::string Text;  // the path of "image"
};

// The longest path "image" takes: the plug-in asks for the path with a buffer of MAX_PATH.
inline constexpr std::size_t kMostImagePathLength = 259;

// True for a path the simulation may read an image from: a drive letter, ":" and a separator.
bool IsLocalImagePath(const std::string& path);

// Nothing for a line that is no command (unknown verb, missing or bad numbers, extra words).
std::optional<SimCommand> ParseSimCommand(const std::string& line);

// Carries a command out; false when the simulation refused it (no such sensor, bad fault).
bool ApplySimCommand(SimBackend& sim, const SimCommand& command);

// The mailslot the simulation reads its commands from, below "\\.\mailslot\".
inline constexpr const char* kSimMailslotPath = "Quendri.x2\\Sensor.Sim";

}  // namespace tkr::sim
