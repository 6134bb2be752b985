#include "platform/net/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/net/socket_internal.h"

namespace plat {
namespace {

// Written by the handler: a lock-free atomic and a pipe are all a handler may touch.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The waits poll the read end beside their socket, so they wake at once, not at their next
// slice. It is never read: once a signal came, every wait is to end.
int g_pipe[2] = {-1, -1};
struct sigaction g_old_int {};
struct sigaction g_old_term {};
bool g_caught = false;

extern "C" void OnInterrupt(int sig) {
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, sig)) _exit(128 + sig);  // the second one
  const int saved = errno;
  const char byte = 1;
  if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void catch_interrupts() {
  if (g_caught) return;
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // local reads and writes go on; the waits check the flag
  // A signal the program was started to ignore (nohup, a background job) stays ignored.
  for (auto [sig, old] : {std::pair{SIGINT, &g_old_int}, std::pair{SIGTERM, &g_old_term}}) {
    ::sigaction(sig, &sa, old);
    if (old->sa_handler == SIG_IGN) ::sigaction(sig, old, nullptr);
  }
  g_caught = true;
}

void release_interrupts() {
  if (!g_caught) return;
  ::sigaction(SIGINT, &g_old_int, nullptr);
  ::sigaction(SIGTERM, &g_old_term, nullptr);
  g_caught = false;
}

int interrupted() { return g_signal.load(std::memory_order_relaxed); }

namespace net_internal {
int interrupt_fd() { return g_pipe[0]; }
}  // namespace net_internal

}  // namespace plat
