#include "platform/net/stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/net/clock.h"
#include "platform/net/socket_internal.h"

namespace plat {

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(steady_now().time_since_epoch())
      .count();
}

struct WaitTimer {
  int period_ms = 0;
  Clock::TimePoint next;
  std::function<void()> tick;
};

}  // namespace

// Notes the time of the stop and writes to the scope's eventfd; runs on the thread that stops it.
struct Waker {
  ScopedStopToken::State* state;
  void operator()() const noexcept;
};

struct ScopedStopToken::State {
  std::stop_token token;
  int wake_fd = -1;
  std::atomic<std::int64_t> stopped_at_ns{0};
  std::optional<std::stop_callback<Waker>> waker;
  State* outer = nullptr;
  std::optional<WaitTimer> timer;
};

void Waker::operator()() const noexcept {
  state->stopped_at_ns.store(NowNs());
  const std::uint64_t one = 1;
  if (state->wake_fd >= 0) (void)!::write(state->wake_fd, &one, sizeof one);
}

namespace {
thread_local ScopedStopToken::State* t_scope = nullptr;
// The timer of a thread outside any stop scope (the program's thread).
thread_local std::optional<WaitTimer> t_thread_timer;

// The timer of the innermost stop scope, or the thread's own outside any.
std::optional<WaitTimer>& TimerSlot() {
  return t_scope != nullptr ? t_scope->timer : t_thread_timer;
}
}  // namespace

ScopedStopToken::ScopedStopToken(std::stop_token token) : state_(std::make_unique<State>()) {
  state_->token = std::move(token);
  // Not readable until the token is stopped; a stop that came already makes it readable now.
  state_->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  state_->waker.emplace(state_->token, Waker{state_.get()});
  state_->outer = t_scope;
  t_scope = state_.get();
}

ScopedStopToken::~ScopedStopToken() {
  t_scope = state_->outer;
  // The callback is gone (a stop running it on another thread finished) before its fd closes.
  state_->waker.reset();
  if (state_->wake_fd >= 0) ::close(state_->wake_fd);
}

bool stop_requested() {
  for (const ScopedStopToken::State* s = t_scope; s != nullptr; s = s->outer)
    if (s->token.stop_requested()) return true;
  return false;
}

std::stop_token current_stop_token() {
  return t_scope != nullptr ? t_scope->token : std::stop_token{};
}

int stop_grace_ms_left() {
  for (const ScopedStopToken::State* s = t_scope; s != nullptr; s = s->outer) {
    if (!s->token.stop_requested()) continue;
    const std::int64_t at = s->stopped_at_ns.load();
    if (at == 0) return kStopGraceMs;  // the stop is being noted right now
    const std::int64_t left_ms = (at - NowNs()) / 1000000 + kStopGraceMs;
    return left_ms > 0 ? static_cast<int>(left_ms) : 0;
  }
  return -1;
}

void arm_wait_timer(int period_ms, std::function<void()> tick) {
  if (period_ms <= 0) return;
  TimerSlot() =
      WaitTimer{period_ms, steady_now() + std::chrono::milliseconds(period_ms), std::move(tick)};
}

void disarm_wait_timer() { TimerSlot().reset(); }

bool wait_timer_armed() { return TimerSlot().has_value(); }

namespace net_internal {

int stop_wake_fd() { return t_scope != nullptr ? t_scope->wake_fd : -1; }

int wait_timer_ms_left() {
  const std::optional<WaitTimer>& timer = TimerSlot();
  if (!timer) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(timer->next - steady_now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void run_wait_timer_if_due() {
  std::optional<WaitTimer>& slot = TimerSlot();
  if (!slot) return;
  WaitTimer& timer = *slot;
  const Clock::TimePoint now = steady_now();
  if (now < timer.next) return;
  // Like an event loop's timer, ticks missed while the thread did not wait are not made up.
  timer.next = now + std::chrono::milliseconds(timer.period_ms);
  // The tick may disarm the timer (and so destroy itself): it runs from a copy.
  const std::function<void()> tick = timer.tick;
  tick();
}

}  // namespace net_internal

}  // namespace plat
