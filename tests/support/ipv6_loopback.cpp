/*
 * Finds out whether ::1 works by making a real connection to it, and keeps the answer for the
 * process.
 */
#include "support/ipv6_loopback.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ftptest {

namespace {

bool Probe() {
  const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  socklen_t len = sizeof a;
  // Port 0 lets the kernel pick a free one, and getsockname() puts it into a for the client.
  bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  if (ok) {
    const int client = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // No accept() is needed: the kernel completes the connection from the listen queue.
    ok = client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (client >= 0) ::close(client);
  }
  ::close(listener);
  return ok;
}

}  // namespace

bool Ipv6LoopbackWorks() {
  static const bool works = Probe();
  return works;
}

}  // namespace ftptest
