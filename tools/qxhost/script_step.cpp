/*
 * Parses script lines into steps and supplies the word parsers the runner uses for numbers,
 * command codes and hex payloads, plus the standard session as script text. ParseStep strips line
 * endings and leading blanks, skips empty and # lines, splits off the verb, keeps the rest
 * verbatim as Rest and splits it again into whitespace-separated Args.
 */
#include "tools/qxhost/script_step.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "plugin/protocol/names.h"

namespace qx::host {

std::optional<ScriptStep> ParseStep(const std::string& line) {
  std::string trimmed = line;
  while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == '\n')) trimmed.pop_back();
  const auto first = trimmed.find_first_not_of(" \t");
  if (first == std::string::npos || trimmed[first] == '#') return std::nullopt;
  trimmed = trimmed.substr(first);

  ScriptStep step;
  const auto verbEnd = trimmed.find_first_of(" \t");
  step.Verb = trimmed.substr(0, verbEnd);
  if (verbEnd != std::string::npos) {
    const auto restStart = trimmed.find_first_not_of(" \t", verbEnd);
    if (restStart != std::string::npos) step.Rest = trimmed.substr(restStart);
  }
  std::istringstream words(step.Rest);
  for (std::string w; words >> w;) step.Args.push_back(w);
  return step;
}

bool KnownVerb(const std::string& verb) {
  for (const char* known : {"launch", "enumerate", "init", "cmd", "raw", "settings", "expect", "shutdown",
                            "expect-exit", "wait", "print", "image-ack", "hold", "sim"})
    if (verb == known) return true;
  return false;
}

std::optional<std::int64_t> ParseNumber(const std::string& word) {
  if (word.empty()) return std::nullopt;
  const char* begin = word.c_str();
  char* end = nullptr;
  // Base 16 is used only when at least one character follows "0x". Bare "0x" is read in base 10,
  // stops at 'x' and is refused.
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const long long v = std::strtoll(begin, &end, hex ? 16 : 10);
  // The whole word must be consumed, so "12a" gives nothing; a leading minus is accepted.
  if (end == begin || *end != '\0') return std::nullopt;
  return v;
}

std::optional<std::int32_t> ParseCommandCode(const std::string& word) {
  // A number wins over a name, and any number is accepted and cut to 32 bits, not only codes 0 to
  // 32.
  if (auto n = ParseNumber(word)) return static_cast<std::int32_t>(*n);
  for (std::int32_t code = 0; code <= 32; ++code)
    if (word == CommandName(code)) return code;
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // For example, 'B' gives tolower 'b' - 'a' + 10 = 11.
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A leftover high nibble means an odd digit count, so "a1b" is refused.
  if (high >= 0) return std::nullopt;
  return out;
}

std::vector<std::string> StandardSession() {
  return {"enumerate",
          "init",
          "expect status status=16",
          "cmd GetInformation",
          "expect info",
          "cmd GetCapabilities",
          "expect caps",
          "cmd GetSensorCount",
          "expect count",
          "cmd GetSensorInformation 1",
          "expect sensorinfo",
          "settings LAN:English",
          "cmd GetStatus",
          "expect status",
          "shutdown",
          "expect-exit"};
}

}  // namespace qx::host
