/*
 * Runs a connection's operations one by one on a worker thread and hands their results back to the
 * front end's thread. Enqueue() stamps an operation with the current epoch and queues it;
 * ThreadMain() takes it, compares epochs, runs it under a fresh stop source and passes the outcome
 * to Finished(). One mutex guards the queue, the epoch and the running stop source, the shared one
 * guards the pending count and the alive flag, and the two are never held together.
 */
#include "engine/connection/connection.h"

#include <utility>

#include "engine/log/message_log.h"
#include "platform/net/stop.h"

Connection::Connection(std::unique_ptr<RemoteFileSystem> fs, FrontEndQueue& front,
                       EngineHost& front_host)
    : fs_(std::move(fs)), front_(front), host_(front, front_host) {
  thread_ = std::thread([this] { ThreadMain(); });
}

Connection::~Connection() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->alive = false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    ++epoch_;
    running_.request_stop();
  }
  wake_.notify_all();
  thread_.join();
}

void Connection::Enqueue(Op op) {
  {
    // Counted before it is queued: the thread could otherwise finish the operation first and take
    // pending to -1.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ++shared_->pending;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    op.epoch = epoch_;
    ops_.push_back(std::move(op));
  }
  wake_.notify_all();
}

void Connection::Post(Work work) {
  Op op;
  op.work = [work = std::move(work)](RemoteFileSystem& fs) {
    work(fs);
    return Result::Ok();
  };
  Enqueue(std::move(op));
}

void Connection::Run(std::function<Result(RemoteFileSystem&)> work,
                     std::function<void(const Result&)> done) {
  Op op;
  op.work = std::move(work);
  op.done = done ? std::move(done) : [](const Result&) {};
  Enqueue(std::move(op));
}

void Connection::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++epoch_;
    running_.request_stop();
  }
  wake_.notify_all();
}

bool Connection::Busy() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->pending > 0;
}

void Connection::Finished(const Op& op, const Result& result) {
  if (!op.done) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    --shared_->pending;
    return;
  }
  // The task holds shared_, not the connection, so it can run after the destructor and find alive
  // false. pending drops before done runs, so Busy() asked inside the last operation's done gives
  // false.
  front_.Post([shared = shared_, done = op.done, result] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (!shared->alive) return;
      --shared->pending;
    }
    done(result);
  });
}

void Connection::ThreadMain() {
  SetThreadHost(&host_);
  const ScopedThreadLogSink sink(host_.LogSink());
  for (;;) {
    Op op;
    std::stop_source stop;
    bool cancelled = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !ops_.empty(); });
      if (quit_) break;
      op = std::move(ops_.front());
      ops_.pop_front();
      cancelled = op.epoch != epoch_;  // a Cancel came after it was posted
      // Set under the same lock as the pick: a Cancel either raised the epoch before it, or finds
      // this source in running_ and stops it.
      running_ = stop;
    }
    Result result = Result::Cancelled();
    if (!cancelled) {
      const plat::ScopedStopToken scope(stop.get_token());
      result = op.work(*fs_);
      if (!result.ok() && plat::stop_requested()) result = Result::Cancelled();
    }
    Finished(op, result);
  }
  // What is left never runs. The connection's own teardown runs here, under a stopped token, so
  // nothing in it can wait for the network.
  std::stop_source stopped;
  stopped.request_stop();
  const plat::ScopedStopToken scope(stopped.get_token());
  fs_.reset();
  SetThreadHost(nullptr);
}
