#include "platform/net/stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/net/socket_internal.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct WaitTimer {
  int period_ms = 0;
  Clock::time_point next;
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
}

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
  if (t_scope == nullptr || period_ms <= 0) return;
  t_scope->timer =
      WaitTimer{period_ms, Clock::now() + std::chrono::milliseconds(period_ms), std::move(tick)};
}

void disarm_wait_timer() {
  if (t_scope != nullptr) t_scope->timer.reset();
}

namespace net_internal {

int stop_wake_fd() { return t_scope != nullptr ? t_scope->wake_fd : -1; }

int wait_timer_ms_left() {
  if (t_scope == nullptr || !t_scope->timer) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(t_scope->timer->next - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void run_wait_timer_if_due() {
  if (t_scope == nullptr || !t_scope->timer) return;
  WaitTimer& timer = *t_scope->timer;
  const Clock::time_point now = Clock::now();
  if (now < timer.next) return;
  timer.next = now + std::chrono::milliseconds(timer.period_ms);
  // The tick may disarm the timer (and so destroy itself): it runs from a copy.
  const std::function<void()> tick = timer.tick;
  tick();
}

}  // namespace net_internal

}  // namespace plat
