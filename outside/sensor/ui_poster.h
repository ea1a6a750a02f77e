#pragma once
// Hands work from the sensor component's worker thread to the user-interface thread.
#include <functional>

namespace qx::sensor {

class UiPoster {
 public:
  virtual ~UiPoster() = default;
  // Runs `task` later on the user-interface thread; callable from any thread.
  virtual void Post(std::function<void()> task) = 0;
};

}  // namespace qx::sensor
