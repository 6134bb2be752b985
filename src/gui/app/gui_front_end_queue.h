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
  // Runs one task in the frame its owner sets up (the window it is for, as the event's window).
  using Around = std::function<void(const std::function<void()>& task)>;

  // `batch_ms` > 0: while tasks keep coming, what is posted within that many milliseconds of
  // the last run is taken together (one wake-up of the program's thread for many log lines of a
  // busy connection); the first task after a quiet spell still runs at once.
  explicit GuiFrontEndQueue(Around around = {}, int batch_ms = 0)
      : state_(std::make_shared<State>()) {
    state_->around = std::move(around);
    state_->batch_ms = batch_ms;
  }
  // What is still queued runs now (a connection's last log lines reach the log), then the queue
  // takes nothing more. Destroy it after the connection that posts to it.
  ~GuiFrontEndQueue() override;
  GuiFrontEndQueue(const GuiFrontEndQueue&) = delete;
  GuiFrontEndQueue& operator=(const GuiFrontEndQueue&) = delete;

  void Post(std::function<void()> task) override;
  // Runs what is queued now, on the program's thread.
  void RunPending();
  // The tasks run without the owner's frame from now on (the owner is going).
  void DropAround();

 private:
  // Shared with the calls posted to the event loop, which may come after the queue is gone.
  struct State {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool open = true;
    bool call_pending = false;  // a RunPosted is queued in the event loop and has not begun
    int batch_ms = 0;
    Around around;  // the program's thread alone reads and writes it
  };
  static bool RunOne(State& state);
  static void RunPosted(const std::shared_ptr<State>& shared);
  std::shared_ptr<State> state_;
};
