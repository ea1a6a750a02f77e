#pragma once
// The time source of the link's waits. Waits read Now and, between two looks at the reply,
// call Pause; production pauses until a message arrives or a millisecond passes, tests advance
// a manual clock instead, so every time limit can be tried without waiting for it.
#include <cstdint>

namespace qx::link {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() = 0;
  // One polling step: returns when a window message may be waiting or a short time passed.
  virtual void Pause() = 0;
};

}  // namespace qx::link
