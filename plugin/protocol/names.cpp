/*
 * Turns protocol command and status codes into readable names for traces and logs. Codes it does
 * not know get a fixed placeholder instead of failing. CommandLabel adds the number after the
 * name.
 */
#include "plugin/protocol/names.h"

namespace qx {

const char* CommandName(std::int32_t code) {
  switch (code) {
    case 0: return "EnumeratePlugIns";
    case 1: return "RegisterPlugIn";
    case 2: return "InitializePlugin";
    case 3: return "ShutdownPlugin";
    case 4: return "GetInformation";
    case 5: return "GetCapabilities";
    case 6: return "GetStatus";
    case 7: return "ActiveSecondsLeft";
    case 8: return "ActiveTime";
    case 10: return "ActivateSetup";
    case 11: return "GetSettings";
    case 12: return "SetSettings";
    case 20: return "ActivateCapture";
    case 21: return "ImageCaptured";
    case 22: return "ImageStored";
    case 23: return "StopCapture";
    case 24: return "ImageCapturedEx";
    case 30: return "GetSensorCount";
    case 31: return "GetSensorInformation";
    case 32: return "GetHWInformation";
    // Unlisted numbers such as 9 or 13 through 19 end up here.
    default: return "* U-N-K-N-O-W-N *";
  }
}

const char* StatusName(std::int32_t code) {
  switch (code) {
    case 0: return "Un-Initialized";
    case 16: return "Idle";
    case 32: return "Busy";
    case 64: return "Active";
    case 32768: return "Error(undef)";
    // Only the exact listed values match, so a combined value such as 48 (Idle plus Busy) falls to
    // this default.
    default: return "Undefined status code";
  }
}

// For example, code 6 gives "GetStatus(6)" and code 9 gives "* U-N-K-N-O-W-N *(9)".
std::string CommandLabel(std::int32_t code) {
  return std::string(CommandName(code)) + "(" + std::to_string(code) + ")";
}

}  // namespace qx
