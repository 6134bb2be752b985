// A clock for tests that stands still until the test moves it: put in place of the program's
// clock (platform/net/clock.h) for its lifetime. Advance() moves it on, from any thread. With an
// idle step, every slice a socket wait spends with nothing to do moves it on by that step, on
// whatever thread the wait runs: a peer that stays silent reaches the time-out in a few slices
// of real time, and the blocking-call timer ticks as it would on the real clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/net/clock.h"

namespace ftptest {

class ManualClock : public plat::Clock {
 public:
  explicit ManualClock(std::chrono::milliseconds idle_step = std::chrono::milliseconds(0));
  ~ManualClock() override;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  TimePoint Now() const override;
  void WaitedIdle() override;

  void Advance(std::chrono::milliseconds by);
  // From now on each idle slice of a wait moves the clock on by `step` (0: not at all), while
  // `when` (if given) says so: a test lets time pass only once its peer has gone silent.
  void SetIdleStep(std::chrono::milliseconds step, std::function<bool()> when = {});
  // The time it moved on since it was put in place.
  std::chrono::milliseconds Elapsed() const;

 private:
  const TimePoint start_;
  std::atomic<std::int64_t> offset_ms_{0};
  std::atomic<std::int64_t> idle_step_ms_{0};
  mutable std::mutex when_mutex_;
  std::function<bool()> when_;
  plat::Clock* previous_;
};

}  // namespace ftptest
