// Whether this machine's IPv6 loopback (::1) works: some containers and kernels switch IPv6 off.
// Tests that need it skip with a message saying so instead of failing.
#pragma once

namespace ftptest {

// True when a TCP socket can listen on ::1 and be connected to there (checked once).
bool Ipv6LoopbackWorks();

}  // namespace ftptest

// Ends the test as skipped when ::1 does not work here.
#define SKIP_WITHOUT_IPV6_LOOPBACK()                                                       \
  do {                                                                                     \
    if (!::ftptest::Ipv6LoopbackWorks())                                                   \
      GTEST_SKIP() << "IPv6 loopback (::1) is switched off on this machine; test skipped"; \
  } while (0)
