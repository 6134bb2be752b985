// The stop token of a connection's thread in the socket layer's waits: a wait in progress ends at
// once when another thread stops the token, a wait begun after the stop has the grace for the
// operation's orderly end and no more, and the thread's blocking-call timer ticks inside its
// waits.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stop_token>
#include <thread>

#include "platform/net/socket.h"
#include "platform/net/stop.h"
#include "support/manual_clock.h"

using Clock = std::chrono::steady_clock;

namespace {

long MsSince(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Two connected non-blocking stream sockets: the one the waits use, and its peer.
class ConnectionStopToken : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_), 0);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int mine() const { return fds_[0]; }
  int peer() const { return fds_[1]; }
  int fds_[2] = {-1, -1};
};

TEST_F(ConnectionStopToken, AWaitInProgressEndsAtOnceWhenAnotherThreadStopsIt) {
  std::stop_source source;
  int got = 0;
  plat::NetError error = plat::NetError::kNone;
  Clock::time_point returned;
  std::thread waiter([&] {
    const plat::ScopedStopToken scope(source.get_token());
    char buf[16];
    got = plat::sock_recv(mine(), buf, sizeof buf);  // nothing comes
    error = plat::sock_last_error();
    returned = Clock::now();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Clock::time_point stopped = Clock::now();
  source.request_stop();
  waiter.join();
  EXPECT_EQ(got, -1);
  EXPECT_EQ(error, plat::NetError::kCancelled);
  // The eventfd wakes the poll: no slice, no grace in between.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped).count(), 200);
}

TEST_F(ConnectionStopToken, AWaitBegunAfterTheStopGetsWhatComesWithinTheGrace) {
  std::stop_source source;
  source.request_stop();
  const plat::ScopedStopToken scope(source.get_token());
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(::write(peer(), "226 ok\r\n", 8), 8);
  });
  char buf[16] = {};
  const int got = plat::sock_recv(mine(), buf, sizeof buf - 1);
  writer.join();
  ASSERT_EQ(got, 8);
  EXPECT_STREQ(buf, "226 ok\r\n");
}

TEST_F(ConnectionStopToken, AWaitBegunAfterTheStopEndsWhenTheGraceIsOver) {
  // The grace runs on the program's clock: every slice spent with nothing to read moves it on
  // by more than the whole grace, so the wait ends after one slice, not after the grace.
  ftptest::ManualClock clock(std::chrono::milliseconds(plat::kStopGraceMs + 1));
  std::stop_source source;
  source.request_stop();
  const plat::ScopedStopToken scope(source.get_token());
  EXPECT_EQ(plat::stop_grace_ms_left(), plat::kStopGraceMs);
  char buf[16];
  EXPECT_EQ(plat::sock_recv(mine(), buf, sizeof buf), -1);
  EXPECT_EQ(plat::sock_last_error(), plat::NetError::kCancelled);
  EXPECT_EQ(plat::stop_grace_ms_left(), 0);
  EXPECT_EQ(clock.Elapsed(), std::chrono::milliseconds(plat::kStopGraceMs + 1));  // one slice
  // Every later wait of the operation fails at once, with nothing more waited on the clock.
  EXPECT_EQ(plat::sock_recv(mine(), buf, sizeof buf), -1);
  EXPECT_EQ(plat::sock_last_error(), plat::NetError::kCancelled);
  EXPECT_EQ(clock.Elapsed(), std::chrono::milliseconds(plat::kStopGraceMs + 1));
}

TEST_F(ConnectionStopToken, AStopOfTheEnclosingScopeEndsTheWaitsOfAnInnerOne) {
  std::stop_source outer, inner;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    outer.request_stop();
  });
  const Clock::time_point start = Clock::now();
  {
    const plat::ScopedStopToken a(outer.get_token());
    const plat::ScopedStopToken b(inner.get_token());
    char buf[16];
    EXPECT_EQ(plat::sock_recv(mine(), buf, sizeof buf), -1);
    EXPECT_TRUE(plat::stop_requested());
  }
  stopper.join();
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_FALSE(plat::stop_requested());  // the scopes are gone
}

TEST_F(ConnectionStopToken, TheThreadsTimerTicksInsideItsWaits) {
  std::stop_source source;
  const plat::ScopedStopToken scope(source.get_token());
  int ticks = 0;
  plat::arm_wait_timer(40, [&] {
    if (++ticks == 3) source.request_stop();  // as the time-out's last tick ends the wait
  });
  char buf[16];
  EXPECT_EQ(plat::sock_recv(mine(), buf, sizeof buf), -1);
  EXPECT_EQ(ticks, 3);
  plat::disarm_wait_timer();
}

// Outside any scope nothing is stopped, and the thread's waits run a timer of its own (the
// program's thread's blocking-call timer).
TEST_F(ConnectionStopToken, WithoutAScopeNothingIsStoppedAndTheThreadsOwnTimerTicks) {
  EXPECT_FALSE(plat::stop_requested());
  EXPECT_FALSE(plat::current_stop_token().stop_possible());
  bool ticked = false;
  plat::arm_wait_timer(1, [&] { ticked = true; });
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::write(peer(), "x", 1), 1);
  });
  char c = 0;
  EXPECT_EQ(plat::sock_recv(mine(), &c, 1), 1);  // a wait of several slices
  writer.join();
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(plat::wait_timer_armed());
  plat::disarm_wait_timer();
  EXPECT_FALSE(plat::wait_timer_armed());
}

}  // namespace
