// The GUI's end of a connection: tasks posted from another thread run on the program's thread
// in the order posted, batched or not, also when one of them runs an event loop of its own (a
// question's dialog), and none runs once the queue is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "gui/app/gui_front_end_queue.h"
#include "platform/qt/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Processes events until `done` holds or five seconds pass.
bool RunEventsUntil(const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > until) return false;
    plat::wait_events(10);
  }
  return true;
}

class GuiFrontEndQueueTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { plat::pump_events(); }  // the application object exists
};

TEST_P(GuiFrontEndQueueTest, TasksFromAnotherThreadRunHereInTheOrderPosted) {
  GuiFrontEndQueue queue({}, GetParam());
  const std::thread::id here = std::this_thread::get_id();
  std::vector<int> ran;
  std::atomic<bool> elsewhere{false};
  constexpr int kTasks = 2000;
  std::thread poster([&] {
    for (int i = 0; i < kTasks; ++i) {
      queue.Post([&, i] {
        if (std::this_thread::get_id() != here) elsewhere = true;
        ran.push_back(i);
      });
      if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // quiet spells
    }
  });
  poster.join();
  ASSERT_TRUE(RunEventsUntil([&] { return ran.size() == kTasks; })) << ran.size() << " ran";
  EXPECT_FALSE(elsewhere);
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(ran[i], i);
}

// A task that opens an event loop of its own (a dialog) does not hold back what is posted while
// it is open: the nested loop runs it, still after the tasks posted before it.
TEST_P(GuiFrontEndQueueTest, ATaskThatRunsAnEventLoopLetsTheLaterOnesRunInside) {
  GuiFrontEndQueue queue({}, GetParam());
  std::vector<int> ran;
  bool inner_seen = false;
  queue.Post([&] {
    ran.push_back(0);
    std::thread poster([&] {
      queue.Post([&] { ran.push_back(1); });
      queue.Post([&] { ran.push_back(2); });
    });
    poster.join();
    inner_seen = RunEventsUntil([&] { return ran.back() == 2; });  // the "dialog"
    ran.push_back(3);
  });
  queue.Post([&] { ran.push_back(4); });
  ASSERT_TRUE(RunEventsUntil([&] { return ran.size() == 5; }));
  EXPECT_TRUE(inner_seen);
  // Tasks 1 and 2 came after 4 was posted: the nested loop ran 4 first, then them.
  EXPECT_EQ(ran, (std::vector<int>{0, 4, 1, 2, 3}));
}

TEST_P(GuiFrontEndQueueTest, WhatIsQueuedRunsWhenTheQueueGoesAndNothingAfter) {
  std::vector<int> ran;
  auto queue = std::make_unique<GuiFrontEndQueue>(GuiFrontEndQueue::Around{}, GetParam());
  queue->Post([&] { ran.push_back(1); });
  queue->Post([&] { ran.push_back(2); });
  queue.reset();  // the calls posted to the event loop are still on their way
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  for (int i = 0; i < 5; ++i) plat::wait_events(GetParam() + 5);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Batching, GuiFrontEndQueueTest, ::testing::Values(0, 5),
                         [](const auto& info) { return info.param ? "Batched" : "TaskByTask"; });

}  // namespace
