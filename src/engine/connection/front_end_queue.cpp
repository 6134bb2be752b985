/*
 * Holds tasks in a deque that Post() fills from any thread and the owner's thread empties in
 * order. The public run calls all go through RunOne(), which takes one task out under the lock and
 * runs it without the lock.
 */
#include "engine/connection/front_end_queue.h"

#include <chrono>
#include <utility>

void ManualFrontEndQueue::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

bool ManualFrontEndQueue::RunOne() {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();  // unlocked: it may post, or run the queue itself
  return true;
}

std::size_t ManualFrontEndQueue::RunPending() {
  std::size_t n = 0;
  while (RunOne()) ++n;
  return n;
}

std::size_t ManualFrontEndQueue::WaitAndRun(int ms) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    posted_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !tasks_.empty(); });
  }
  return RunPending();
}

bool ManualFrontEndQueue::RunUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    while (RunOne())
      if (done()) return true;
    if (done()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // The deadline counts only here, with the queue empty: tasks already waiting run even when
    // timeout_ms is 0. done() is asked once more after it, unlocked.
    if (!posted_.wait_until(lock, end, [this] { return !tasks_.empty(); })) {
      lock.unlock();
      return done();
    }
  }
}
