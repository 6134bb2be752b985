/*
 * Fills a loopback listener's queue by connecting to it and never accepting, so later connects
 * hang.
 */
#include "support/full_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ftptest {

FullListener::~FullListener() {
  for (int f : fillers_) ::close(f);
  if (listener_ >= 0) ::close(listener_);
}

void FullListener::Open() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener_, 0), 0);
  // Port 0 was bound, so the kernel's choice is read back into a, which the fillers then connect
  // to.
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, because a filler that finds the queue full would otherwise hang here.
    const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers_.push_back(f);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace ftptest
