/*
 * Maps result numbers to fixed names for traces and messages, with one switch per result set,
 * since the two sets reuse the same negative numbers with different meanings.
 */
#include "link/link_results.h"

namespace qx::link {

const char* ApplResultName(std::int32_t result) {
  switch (result) {
    case kSuccess: return "Success";
    case kNothingFound: return "NothingFound";
    case kNoLinkWindow: return "NoLinkWindow";
    case kNoLinkHandle: return "NoLinkHandle";
    case kNoControlMessage: return "NoControlMessage";
    case kNoHost: return "NoHost";
    // Numbers that two enumerators share can have only one case label each, so this label names
    // both meanings.
    case kMissingArgument: return "MissingArgument/LogoutTimedOut";
    case kTimedOut: return "TimedOut/BadChangeRightsMethod";
    case kWrongReply: return "WrongReply/AnswerTimedOut";
    case kNotLoggedIn: return "NotLoggedIn";
    case kRaisedError: return "RaisedError";
    default: return "Unknown";
  }
}

const char* InitResultName(std::int32_t result) {
  switch (result) {
    case kInitConnected: return "Connected";
    case kInitNoLinkHandle: return "NoLinkHandle";
    case kInitNoControlMessage: return "NoControlMessage";
    case kInitNoAnswer: return "NoAnswer";
    case kInitWrongReply: return "WrongReply";
    case kInitProviderMissing: return "ProviderMissing";
    default: return "Unknown";
  }
}

}  // namespace qx::link
