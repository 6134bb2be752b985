// A capture of a test's loopback traffic, to show what crosses the wire: tcpdump on "lo" with a
// filter on the test server's ports (control port and passive range), written into a folder of
// the test process. After Stop() the TCP streams are put back together from the capture file
// (each direction of each connection in sequence order), so a text is found even where it
// spans two segments. Stop() first knocks at a port of its own inside the filter and waits
// until that packet is in the file, so every packet before it is there too.
//
//   testcap::LoopbackCapture cap;
//   ASSERT_TRUE(cap.Start({{server.port(), server.port()}, {server.pasv_min(),
//   server.pasv_max()}}, why)) << why;
//   ... the transfer ...
//   ASSERT_TRUE(cap.Stop(why)) << why;
//   EXPECT_FALSE(cap.Contains(kLocalPassword));
//
// Needs tcpdump (scripts/install-deps) and root, as the servers tests have.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testcap {

struct PortRange {
  std::uint16_t first;
  std::uint16_t last;  // inclusive; first == last for one port
};

class LoopbackCapture {
 public:
  LoopbackCapture() = default;
  ~LoopbackCapture();
  LoopbackCapture(const LoopbackCapture&) = delete;
  LoopbackCapture& operator=(const LoopbackCapture&) = delete;

  // False when tcpdump is not installed (the only reason to skip); why says so.
  static bool Available(std::string& why);
  // Starts tcpdump for TCP to or from any of the ports and returns once it captures.
  bool Start(const std::vector<PortRange>& ports, std::string& error);
  // Ends tcpdump (it writes out what it holds first) and reads the capture back.
  bool Stop(std::string& error);

  // Whether any TCP stream of the capture holds `text` byte for byte (after Stop()).
  bool Contains(const std::string& text) const;
  // How many TCP payload bytes the capture held (after Stop()): shows it saw the transfer.
  std::uint64_t payload_bytes() const { return payload_bytes_; }
  const std::string& file() const { return file_; }

 private:
  std::string dir_;
  std::string file_;
  std::string log_;
  pid_t pid_ = -1;
  int sentinel_fd_ = -1;  // a listener of ours inside the filter: its SYN marks the end
  std::uint16_t sentinel_port_ = 0;
  std::vector<std::string> streams_;  // one per connection and direction, in sequence order
  std::uint64_t payload_bytes_ = 0;
};

}  // namespace testcap
