#pragma once
// SensorClaim: which program of the session has the sensors. Whoever opens the sensor access
// component (the plug-in, the TWAIN source) takes the claim first: a named block of shared memory
// in the session's namespace that exists while its holder lives and carries the holder's name.
// A second program finds it taken and learns by whom, instead of taking the sensor from under
// the first.
#include <memory>
#include <string>

#include "common/win/handles.h"

namespace qx::sensor {

inline constexpr const char* kSensorClaimName = "Local\\QRT4400X.SensorClaim";
// The longest holder name the claim carries.
inline constexpr std::size_t kMostHolderName = 127;

class SensorClaim {
 public:
  // The claim for `holder`; null when another program holds it (`heldBy` names that one, or is
  // empty when it gave no readable name) or it cannot be made.
  static std::unique_ptr<SensorClaim> Take(const std::string& holder, std::string& heldBy);
  ~SensorClaim() = default;

 private:
  explicit SensorClaim(win::UniqueHandle mapping) : mapping_(std::move(mapping)) {}
  win::UniqueHandle mapping_;
};

}  // namespace qx::sensor
