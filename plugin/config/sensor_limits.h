#pragma once
// The ranges the three sensor parameters are held to, in one place for the settings load, the
// setup dialog and the sensor component.
//   thresholds: photodiode levels. The trigger photodiode reports unsigned 16-bit samples and the
//     sensor command carries each threshold in 16 bits; 0 would count the dark level (about 120
//     on the simulated sensor) as an exposure at once.
//   integration time: milliseconds. The sensor command caps it at 10000; 0 would give the
//     exposure no time to end, and the end of an exposure is awaited at most this long.
#include <cstdint>

namespace qx::config {

struct ValueRange {
  std::int32_t Min;
  std::int32_t Max;
  constexpr bool Contains(std::int32_t value) const { return value >= Min && value <= Max; }
};

inline constexpr ValueRange kIncidentThresholdRange{1, 65535};
inline constexpr ValueRange kEndThresholdRange{1, 65535};
inline constexpr ValueRange kIntegrationTimeRange{1, 10000};

// True when all three values lie in their ranges.
constexpr bool SensorParametersInRange(std::int32_t incidentThreshold, std::int32_t endThreshold,
                                       std::int32_t integrationTimeMs) {
  return kIncidentThresholdRange.Contains(incidentThreshold) && kEndThresholdRange.Contains(endThreshold) &&
         kIntegrationTimeRange.Contains(integrationTimeMs);
}

}  // namespace qx::config
