// One connection to one server on a thread of its own. The front end posts operations; they run
// there one after another, in the order posted, each under a stop token of its own, and their
// results come back on the front end's thread. Nothing the front end does waits for the network.
//
// Cancel(), from any thread, stops the running operation (every wait of its thread fails at once,
// the engine unwinds as after the Cancel command) and the ones queued before it. The engine calls
// on the connection's thread answer through a ThreadedHost: what they show goes to the front
// end's host, questions wait for the front end's answer or the stop, log lines go to the front
// end's log in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "engine/connection/front_end_queue.h"
#include "engine/connection/remote_file_system.h"
#include "engine/connection/threaded_host.h"
#include "engine/host.h"
#include "engine/result.h"

class Connection {
 public:
  // `front` and `front_host` outlive the connection and every task it posts to them.
  Connection(std::unique_ptr<RemoteFileSystem> fs, FrontEndQueue& front, EngineHost& front_host);
  // Cancels what runs and what waits, and joins the thread: a pending question is answered
  // "cancel", a `done` not yet run never runs. Destroy it on the front end's thread.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  using Work = std::function<void(RemoteFileSystem&)>;  // runs on the connection's thread
  void Post(Work work);
  // Runs `work` there and `done(result)` back on the front end's thread. A failure of work that
  // was stopped is given as Result::Cancelled(); work cancelled before it began never runs and
  // its `done` gets Result::Cancelled().
  void Run(std::function<Result(RemoteFileSystem&)> work, std::function<void(const Result&)> done);
  // Any thread: the running operation ends within a second, the queued ones do not start.
  void Cancel();
  // An operation is queued or running, or its `done` has not run yet.
  bool Busy() const;
  // The host the connection's engine calls answer through (on its thread): for the questions an
  // operation asks the front end itself (ThreadedHost::Ask).
  ThreadedHost& host() { return host_; }

 private:
  struct Op {
    std::function<Result(RemoteFileSystem&)> work;
    std::function<void(const Result&)> done;  // empty for Post
    std::uint64_t epoch = 0;                  // the Cancel count when it was posted
  };
  // Shared with the tasks posted to the front end, which may run after the connection is gone.
  struct Shared {
    std::mutex mutex;
    bool alive = true;
    int pending = 0;  // operations posted whose end (or `done`) has not come yet
  };
  void Enqueue(Op op);
  void ThreadMain();
  void Finished(const Op& op, const Result& result);

  std::unique_ptr<RemoteFileSystem> fs_;
  FrontEndQueue& front_;
  ThreadedHost host_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Op> ops_;
  std::uint64_t epoch_ = 0;
  std::stop_source running_;  // the running operation's
  bool quit_ = false;
  std::thread thread_;  // last: started once everything above is there
};
