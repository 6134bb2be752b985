// The program's time: what every deadline and time-out (the socket waits', the reply deadline's,
// the blocking-call timer's ticks, the data connection's accept and connect), the transfer rates
// and the pump intervals read. It is the system's steady clock unless a test puts a clock of its
// own in place, so a test of a time-out moves time on instead of sleeping through it.
#pragma once

#include <chrono>
#include <cstdint>

namespace plat {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // A socket wait spent one slice with nothing to do (any thread). The system's clock lets real
  // time pass; a test's clock may move its time on here, as time passes while a peer is silent.
  virtual void WaitedIdle() {}
};

// Now on the clock in force.
Clock::TimePoint steady_now();
// Milliseconds since an arbitrary start on the clock in force: the tick rates and intervals use.
std::uint32_t tick_ms();

// Puts `clock` in force for every thread (nullptr: the system's steady clock again) and returns
// the one before. A test's clock must outlive every thread that may read it.
Clock* set_clock(Clock* clock);

namespace clock_internal {
// What a socket wait calls after a slice in which nothing happened.
void waited_idle();
}  // namespace clock_internal

}  // namespace plat
