// The GUI's end of a connection: what its thread posts (results, log lines, what it shows, its
// questions) runs on the program's thread in the event loop, in the order posted.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/connection/front_end_queue.h"

class GuiFrontEndQueue : public FrontEndQueue {
 public:
  GuiFrontEndQueue() = default;
  // What is still queued runs now (a connection's last log lines reach the log), then the queue
  // takes nothing more. Destroy it after the connection that posts to it.
  ~GuiFrontEndQueue() override;
  GuiFrontEndQueue(const GuiFrontEndQueue&) = delete;
  GuiFrontEndQueue& operator=(const GuiFrontEndQueue&) = delete;

  void Post(std::function<void()> task) override;
  // Runs what is queued now, on the program's thread.
  void RunPending();

 private:
  // Shared with the calls posted to the event loop, which may come after the queue is gone.
  struct State {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool open = true;
  };
  static bool RunOne(State& state);
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
