#pragma once
#include <cstdint>
#include <string>

namespace qx {

// The protocol's name for a command code; "* U-N-K-N-O-W-N *" for codes without one.
const char* CommandName(std::int32_t code);

// The protocol's text for a status code; "Undefined status code" for any other value.
const char* StatusName(std::int32_t code);

// A command as it appears in traces: its name, "(", its code, ")", as in InitializePlugin(2).
std::string CommandLabel(std::int32_t code);

}  // namespace qx
