#pragma once
// The number and text of the error a handler caught, for the messages that name them
// ("doStopCapture error: " + number + CR LF + text). Call inside a catch block.
#include <cstdint>
#include <string>

namespace qx {

struct HandlerError {
  std::int32_t Number = 0;
  std::string Text;
};

// The error being handled: a numbered send failure keeps its number, a failed allocation is 7
// ("Out of memory"), any other failure 5 with its description.
HandlerError CurrentHandlerError();

}  // namespace qx
