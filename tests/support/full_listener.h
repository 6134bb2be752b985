// A listener on 127.0.0.1 whose queue is full: the kernel drops further connection requests to
// it, so a connect there stays in progress until the caller's time-out ends it.
#pragma once

#include <cstdint>
#include <vector>

namespace ftptest {

class FullListener {
 public:
  FullListener() = default;
  ~FullListener();  // closes the queued connections and the listener
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  // Binds and listens (asserted: call inside ASSERT_NO_FATAL_FAILURE), then fills the queue.
  void Open();
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
};

}  // namespace ftptest
