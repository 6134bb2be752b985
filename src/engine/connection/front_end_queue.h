// What a front end runs on its own thread: a connection's results, its log lines, what it shows
// and the questions it asks come back through it. The GUI posts to its event loop, the command
// line and engine tests empty a ManualFrontEndQueue in their own loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class FrontEndQueue {
 public:
  virtual ~FrontEndQueue() = default;
  // From any thread: `task` runs later on the front end's thread; tasks run one at a time, in
  // the order they were posted.
  virtual void Post(std::function<void()> task) = 0;
};

// A queue its owner empties: the front end's thread calls RunPending or RunUntil in its loop.
// A task may run the queue again (a question's dialog with a loop of its own): the order holds.
class ManualFrontEndQueue : public FrontEndQueue {
 public:
  void Post(std::function<void()> task) override;
  // Runs what is there (and what those tasks post meanwhile); how many ran.
  std::size_t RunPending();
  // Waits up to `ms` when nothing is there, then runs what is there; how many ran.
  std::size_t WaitAndRun(int ms);
  // Runs tasks as they come until `done()` holds (checked after each) or `timeout_ms` passed;
  // whether it held.
  bool RunUntil(const std::function<bool()>& done, int timeout_ms);

 private:
  bool RunOne();
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};
