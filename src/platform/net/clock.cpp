#include "platform/net/clock.h"

#include <atomic>

namespace plat {

namespace {

class SystemClock : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

SystemClock g_system_clock;
std::atomic<Clock*> g_clock{&g_system_clock};

// The start of tick_ms: the program's start on the system's clock. A test's clock starts from
// the real now, so it never reads before this, and ticks taken before it came still count on.
const Clock::TimePoint g_tick_start = std::chrono::steady_clock::now();

}  // namespace

Clock::TimePoint steady_now() { return g_clock.load(std::memory_order_acquire)->Now(); }

std::uint32_t tick_ms() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_now() - g_tick_start).count());
}

Clock* set_clock(Clock* clock) {
  Clock* before =
      g_clock.exchange(clock != nullptr ? clock : &g_system_clock, std::memory_order_acq_rel);
  return before == &g_system_clock ? nullptr : before;
}

namespace clock_internal {
void waited_idle() { g_clock.load(std::memory_order_acquire)->WaitedIdle(); }
}  // namespace clock_internal

}  // namespace plat
