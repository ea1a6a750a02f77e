/*
 * Turns one line of remote-control text into a SimCommand and carries it out on a SimBackend.
 * ParseSimCommand splits the line on whitespace, picks the verb and reads its decimal arguments
 * with Number. ApplySimCommand then checks what the parser cannot know, such as 16-bit
 * identifiers, known fault codes and the path length, before calling the backend. IsLocalImagePath
 * checks the image verb's path while parsing.
 */
#include "sensor_usb/sim/sim_command.h"

#include <sstream>
#include <vector>

namespace tkr::sim {

namespace {

bool Number(const std::string& word, std::int32_t& out) {
  // Nine digits at most keep the value below 10^9, so v cannot overflow an int32; no sign is
  // accepted, so every parsed number is zero or more. For example, "65536" parses to 65536 and is
  // then refused by ApplySimCommand as an identifier.
  if (word.empty() || word.size() > 9) return false;
  std::int32_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

bool IsLocalImagePath(const std::string& path) {
  // "C:\..." or "C:/...": a drive letter, a colon and a separator. Everything else is refused:
  // relative paths (resolved against whatever folder the plug-in runs in), UNC and device paths
  // ("\\server\share", "\\?\...", "//server"), which would make the plug-in reach out to the network.
  if (path.size() < 3) return false;
  const char drive = path[0];
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  if (!letter || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  // A zero inside the path would cut it short wherever it is used as a C string, so such a path is
  // refused.
  return path.find('\0') == std::string::npos;
}

std::optional<SimCommand> ParseSimCommand(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return std::nullopt;
  SimCommand c;
  const std::string& verb = words[0];
  std::size_t arguments = 0;
  if (verb == "expose") {
    c.What = SimCommand::Verb::Expose;
    arguments = 1;
  } else if (verb == "fault") {
    c.What = SimCommand::Verb::Fault;
    arguments = 2;
  } else if (verb == "add") {
    c.What = SimCommand::Verb::Add;
    arguments = 2;
  } else if (verb == "image") {
    // image ID PATH: the path is the rest of the line, spaces included.
    c.What = SimCommand::Verb::Image;
    if (words.size() < 3 || !Number(words[1], c.A)) return std::nullopt;
    // The search starts after the identifier's text, so the path keeps its inner spaces: "image 7
    // C:\a b.raw" yields "C:\a b.raw".
    const auto at = line.find(words[2], line.find(words[1]) + words[1].size());
    c.Text = line.substr(at);
    // Only trailing blanks and line ends are cut; the path begins with a non-blank word, so it is
    // never emptied here.
    c.Text.erase(c.Text.find_last_not_of(" \t\r\n") + 1);
    if (!IsLocalImagePath(c.Text)) return std::nullopt;
    return c;
  } else if (verb == "clear") {
    c.What = SimCommand::Verb::Clear;
  } else {
    return std::nullopt;
  }
  // The word count must match exactly: "expose 5 6" and "fault 1" give nothing, and clear takes no
  // arguments.
  if (words.size() != arguments + 1) return std::nullopt;
  if (arguments >= 1 && !Number(words[1], c.A)) return std::nullopt;
  if (arguments >= 2 && !Number(words[2], c.B)) return std::nullopt;
  return c;
}

bool ApplySimCommand(SimBackend& sim, const SimCommand& command) {
  switch (command.What) {
    case SimCommand::Verb::Expose:
      // Identifiers are 16-bit, so an A above 0xFFFF is refused rather than wrapped by the cast.
      return command.A <= 0xFFFF && sim.TriggerSensorId(static_cast<std::uint16_t>(command.A));
    case SimCommand::Verb::Fault:
      if (!IsKnownFault(command.B)) return false;
      return sim.SetFault(command.A, static_cast<Fault>(command.B));
    case SimCommand::Verb::Add: {
      // B is the large flag and may only be 0 or 1.
      if (command.A > 0xFFFF || command.B > 1) return false;
      SensorConfig config;
      config.SensorId = static_cast<std::uint16_t>(command.A);
      config.Large = command.B == 1;
      return sim.AddSensor(config) >= 0;
    }
    case SimCommand::Verb::Image:
      if (command.A > 0xFFFF || command.Text.empty() || command.Text.size() > kMostImagePathLength) return false;
      sim.SetNextImageFile(static_cast<std::uint16_t>(command.A), command.Text);
      return true;
    case SimCommand::Verb::Clear: sim.Clear(); return true;
  }
  // Reached only for a Verb value outside the listed enumerators.
  return false;
}

}  // namespace tkr::sim
