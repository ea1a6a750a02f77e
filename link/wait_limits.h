#pragma once
// How long Appl's operations wait for the host, in milliseconds.
#include <cstdint>

namespace qx::link {

// InitApplication: one discovery round, and all rounds together ("NoLaunch": one short round).
inline constexpr std::uint32_t kRoundMs = 2000, kNoLaunchRoundMs = 200;
inline constexpr std::uint32_t kOverallMs = 30000, kNoLaunchOverallMs = 500;
// The operations' replies.
inline constexpr std::uint32_t kFindPatientMs = 20000, kCurrentPatientMs = 10000, kShowPatientMs = 20000,
                               kShowPatientPauseMs = 500, kShowObjectMs = 30000, kGetImageMs = 5000,
                               kGetImageAnyMs = 60000, kSearchImageMs = 15000, kSelectedInfoMs = 20000,
                               kSelectedCardMs = 60000, kLoginMs = 20000, kExtendedMs = 20000;
// How long a host may take to accept a record that awaits no reply.
inline constexpr std::uint32_t kSendOnlyMs = 20000;

}  // namespace qx::link
