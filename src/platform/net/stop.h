// The stop token of the calling thread. A connection's thread runs each operation under a token
// of its own (ScopedStopToken). Once that token is stopped, from any thread, the socket layer's
// wait in progress on the thread (connect, send, receive, accept, a TLS handshake, a name lookup)
// fails at once as a cancelled call does (NetError::kCancelled): the stop wakes its poll through
// an eventfd polled beside the socket. The waits the operation then makes to end in order (ABOR
// and its replies, the reply a transfer owes) run until kStopGraceMs after the stop and fail as
// cancelled after that, so the operation ends within a second and the server is not left owing
// replies the next operation would read as its own.
//
// The same scope carries the thread's blocking-call timer (arm_wait_timer): its waits run the
// timer's tick themselves, on every thread, so no event loop's timer is needed for it.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace plat {

constexpr int kStopGraceMs = 750;

class ScopedStopToken {
 public:
  explicit ScopedStopToken(std::stop_token token);
  ~ScopedStopToken();  // the token of the enclosing scope (or none) again
  ScopedStopToken(const ScopedStopToken&) = delete;
  ScopedStopToken& operator=(const ScopedStopToken&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The calling thread's token (of its innermost scope) or any enclosing one was stopped.
bool stop_requested();
// The innermost token of the calling thread; a token that never stops when there is none.
std::stop_token current_stop_token();
// -1 while the calling thread's token is not stopped; else the milliseconds left of the grace
// its waits begun after the stop have (0 when it is over). A wait of the engine's own (a poll
// for a reply that may come) keeps to it too.
int stop_grace_ms_left();

// While armed, `tick` runs inside the calling thread's waits once every `period_ms` on the clock
// (platform/net/clock.h); it goes when disarmed or at the end of the innermost stop scope it was
// armed in. Outside any stop scope the thread has one timer of its own. A tick that comes due
// while the thread is not waiting runs at its next wait.
void arm_wait_timer(int period_ms, std::function<void()> tick);
void disarm_wait_timer();
bool wait_timer_armed();

}  // namespace plat
