#include "support/manual_clock.h"

namespace ftptest {

// It starts from the real now, so deadlines taken before it came stay in the past or future
// they were in.
ManualClock::ManualClock(std::chrono::milliseconds idle_step)
    : start_(std::chrono::steady_clock::now()), idle_step_ms_(idle_step.count()) {
  previous_ = plat::set_clock(this);
}

ManualClock::~ManualClock() { plat::set_clock(previous_); }

ManualClock::TimePoint ManualClock::Now() const {
  return start_ + std::chrono::milliseconds(offset_ms_.load());
}

void ManualClock::WaitedIdle() {
  const std::int64_t step = idle_step_ms_.load();
  if (step == 0) return;
  {
    std::lock_guard<std::mutex> lock(when_mutex_);
    if (when_ && !when_()) return;
  }
  offset_ms_.fetch_add(step);
}

void ManualClock::Advance(std::chrono::milliseconds by) { offset_ms_.fetch_add(by.count()); }

void ManualClock::SetIdleStep(std::chrono::milliseconds step, std::function<bool()> when) {
  std::lock_guard<std::mutex> lock(when_mutex_);
  when_ = std::move(when);
  idle_step_ms_.store(step.count());
}

std::chrono::milliseconds ManualClock::Elapsed() const {
  return std::chrono::milliseconds(offset_ms_.load());
}

}  // namespace ftptest
