// A Cancel from another thread, as a connection's Cancel comes: while the object lives, the
// calling thread runs under a stop token of its own, and another thread stops it once `when`
// holds (asked every few milliseconds there: it must read only what is safe to read from another
// thread, such as what a scripted server received, or the clock).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/net/clock.h"
#include "platform/net/stop.h"

namespace ftptest {

class StopFromAnotherThread {
 public:
  explicit StopFromAnotherThread(std::function<bool()> when)
      : scope_(stop_.get_token()), thread_([this, when = std::move(when)] {
          while (!done_.load()) {
            if (when()) {
              stopped_at_ = plat::tick_ms();
              stopped_ = true;
              stop_.request_stop();
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~StopFromAnotherThread() {
    done_ = true;
    thread_.join();
  }
  StopFromAnotherThread(const StopFromAnotherThread&) = delete;
  StopFromAnotherThread& operator=(const StopFromAnotherThread&) = delete;

  bool stopped() const { return stopped_.load(); }
  std::uint32_t stopped_at() const { return stopped_at_.load(); }  // plat::tick_ms(); 0: none

 private:
  std::stop_source stop_;
  plat::ScopedStopToken scope_;
  std::atomic<bool> done_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint32_t> stopped_at_{0};
  std::thread thread_;
};

// True once `server` received `command` (exactly).
template <class Server>
std::function<bool()> Received(const Server& server, std::string command) {
  return [&server, command = std::move(command)] {
    for (const std::string& line : server.received())
      if (line == command) return true;
    return false;
  };
}

// `first` has held for `ms` (the other thread's clock).
inline std::function<bool()> AndThen(std::function<bool()> first, int ms) {
  auto since = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  return [first = std::move(first), ms, since] {
    if (!*since) {
      if (!first()) return false;
      *since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - **since >= std::chrono::milliseconds(ms);
  };
}

}  // namespace ftptest
