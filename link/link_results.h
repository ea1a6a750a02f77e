#pragma once
// The results of Appl's operations (the Long callers receive), and the number of the error an
// operation raises when something unexpected fails inside it.
#include <cstdint>

namespace qx::link {

enum ApplResult : std::int32_t {
  kSuccess = 1,
  kNothingFound = 0,  // also: the host answered "NONE"
  kNoLinkWindow = -1,
  kNoLinkHandle = -2,
  kNoControlMessage = -3,
  kNoHost = -4,  // no host window is known, or it no longer exists
  kMissingArgument = -5,
  kTimedOut = -6,
  kWrongReply = -7,  // a reply with an unexpected code arrived
  kNotLoggedIn = -12,

  // Operations that give one of the numbers above another meaning, as their callers know it.
  kLogoutTimedOut = -5,         // UserLogout: no answer within the limit
  kBadChangeRightsMethod = -6,  // the login operations: a method outside 0 to 2
  kAnswerTimedOut = -7,         // the login, session, worklist and responsible-person requests
};

// InitApplication's own results.
enum InitResult : std::int32_t {
  kInitConnected = 1,  // also stub mode
  kInitNoLinkHandle = -1,
  kInitNoControlMessage = -2,
  kInitNoAnswer = -3,
  kInitWrongReply = -4,  // the last answer of a search was not the identification
  kInitProviderMissing = -5,
};

// "TimedOut" and so on, for traces and messages. A number that operations share names both
// meanings ("MissingArgument/LogoutTimedOut"); "Unknown" for a value outside the set.
const char* ApplResultName(std::int32_t result);
// "NoAnswer" and so on; "Unknown" for a value outside the set.
const char* InitResultName(std::int32_t result);

// The error number an operation raises (with the source "QXLink.Appl." + operation).
inline constexpr std::int32_t kRaisedError = -100;

}  // namespace qx::link
