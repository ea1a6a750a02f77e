#pragma once
// One step of a reference-host script, parsed from a line such as "cmd GetStatus" or
// "expect status status=16".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::host {

struct ScriptStep {
  std::string Verb;  // enumerate, init, cmd, raw, settings, expect, wait, shutdown, expect-exit, launch, print,
                     // image-ack
  std::vector<std::string> Args;  // the words after the verb
  std::string Rest;               // the text after the verb, as written (for settings, print, launch)
};

// Nothing for an empty line or a comment ("#").
std::optional<ScriptStep> ParseStep(const std::string& line);

// True for the verbs the runner knows.
bool KnownVerb(const std::string& verb);

// A command code from its name ("GetStatus") or number ("6", "0x6"); nothing when neither.
std::optional<std::int32_t> ParseCommandCode(const std::string& word);

// A decimal or 0x-hexadecimal number; nothing when the word is not one.
std::optional<std::int64_t> ParseNumber(const std::string& word);

// "a1b2" or "a1 b2" to bytes; nothing on an odd count or a non-hex character.
std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text);

// The steps of the standard session: enumerate, initialise, ask for information,
// capabilities, sensor count and sensor information, send a settings string, shut down.
std::vector<std::string> StandardSession();

}  // namespace qx::host
