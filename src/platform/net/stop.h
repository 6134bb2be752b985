// The stop token of the calling thread. A connection's thread runs each operation under a token
// of its own (ScopedStopToken); once that token is stopped, from any thread, every wait of the
// socket layer on the thread (connect, send, receive, accept, a TLS handshake, a name lookup)
// fails as a cancelled call does (NetError::kCancelled), a wait in progress at once: the stop wakes
// its poll through an eventfd polled beside the socket.
//
// The same scope carries the thread's blocking-call timer (arm_wait_timer): its waits run the
// timer's tick themselves, on every thread, so no event loop's timer is needed for it.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace plat {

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

// While armed, `tick` runs inside the calling thread's waits once every `period_ms` on the clock
// (platform/net/clock.h); it goes when disarmed or at the end of the innermost stop scope it was
// armed in. Outside any stop scope the thread has one timer of its own. A tick that comes due
// while the thread is not waiting runs at its next wait.
void arm_wait_timer(int period_ms, std::function<void()> tick);
void disarm_wait_timer();
bool wait_timer_armed();

}  // namespace plat
