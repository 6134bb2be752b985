#include "support/loopback_capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

#include "support/child_process.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace testcap {

namespace {

constexpr const char* kTcpdump = "/usr/bin/tcpdump";
constexpr int kStartWaitMs = 5000;
constexpr int kStopWaitMs = 5000;
// Link types tcpdump writes for "lo": Ethernet with zero addresses; the cooked forms for "any".
constexpr std::uint32_t kLinkEthernet = 1;
constexpr std::uint32_t kLinkRaw = 101;
constexpr std::uint32_t kLinkCooked = 113;

std::uint16_t Be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// One direction of one TCP connection: addresses and ports as bytes.
using FlowKey = std::tuple<std::string, std::string, std::uint16_t, std::uint16_t>;

struct Flow {
  std::map<std::uint32_t, std::string> segments;  // by sequence number (relative to the first)
  bool have_base = false;
  std::uint32_t base = 0;
};

// The TCP payload of one captured frame, or false when it is not TCP over IPv4 or IPv6.
bool TcpPayload(const unsigned char* p, std::size_t n, std::uint32_t link, FlowKey& key,
                std::uint32_t& seq, bool& syn, std::string& payload) {
  std::uint16_t ether_type = 0;
  if (link == kLinkEthernet) {
    if (n < 14) return false;
    ether_type = Be16(p + 12);
    p += 14, n -= 14;
  } else if (link == kLinkCooked) {
    if (n < 16) return false;
    ether_type = Be16(p + 14);
    p += 16, n -= 16;
  } else if (link == kLinkRaw) {
    if (n < 1) return false;
    ether_type = (p[0] >> 4) == 6 ? 0x86DD : 0x0800;
  } else {
    return false;
  }
  std::size_t ip_len = 0;
  std::string src, dst;
  if (ether_type == 0x0800) {
    if (n < 20 || p[9] != 6) return false;  // 6: TCP
    ip_len = std::size_t{p[0] & 0x0Fu} * 4;
    std::size_t total = Be16(p + 2);
    if (total < n) n = total;  // Ethernet padding
    src.assign(reinterpret_cast<const char*>(p + 12), 4);
    dst.assign(reinterpret_cast<const char*>(p + 16), 4);
  } else if (ether_type == 0x86DD) {
    if (n < 40 || p[6] != 6) return false;  // no extension headers on loopback test traffic
    ip_len = 40;
    src.assign(reinterpret_cast<const char*>(p + 8), 16);
    dst.assign(reinterpret_cast<const char*>(p + 24), 16);
  } else {
    return false;
  }
  if (n < ip_len + 20) return false;
  const unsigned char* tcp = p + ip_len;
  const std::size_t tcp_len = std::size_t{tcp[12]} / 16 * 4;
  if (n < ip_len + tcp_len) return false;
  key = {src, dst, Be16(tcp), Be16(tcp + 2)};
  seq = Be32(tcp + 4);
  syn = (tcp[13] & 0x02) != 0;
  payload.assign(reinterpret_cast<const char*>(tcp + tcp_len), n - ip_len - tcp_len);
  return true;
}

std::string RangeFilter(const std::vector<PortRange>& ports, std::uint16_t sentinel) {
  std::string f = "tcp and (port " + std::to_string(sentinel);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    f += " or ";
    f += ports[i].first == ports[i].last
             ? "port " + std::to_string(ports[i].first)
             : "portrange " + std::to_string(ports[i].first) + "-" + std::to_string(ports[i].last);
  }
  return f + ")";
}

struct CaptureFile {
  std::vector<std::string> streams;
  std::uint64_t payload_bytes = 0;
  bool sentinel_seen = false;
  std::string error;
};

// The TCP streams of a capture file (tcpdump may still be writing it: a record cut at the end
// is left for the next read), leaving out the connections to `sentinel`.
CaptureFile ReadCaptureFile(const std::string& path, std::uint16_t sentinel) {
  CaptureFile out;
  const std::string pcap = testfiles::ReadBytes(path);
  const auto* p = reinterpret_cast<const unsigned char*>(pcap.data());
  if (pcap.size() < 24 || (Le32(p) != 0xA1B2C3D4 && Le32(p) != 0xA1B23C4D)) {
    out.error = "not a capture file tcpdump writes on this machine: " + path;
    return out;
  }
  const std::uint32_t link = Le32(p + 20);
  std::map<FlowKey, Flow> flows;
  for (std::size_t at = 24; at + 16 <= pcap.size();) {
    const std::size_t caught = Le32(p + at + 8), wire = Le32(p + at + 12);
    at += 16;
    if (at + caught > pcap.size()) break;
    if (caught < wire) out.error = "a packet was cut short in the capture";
    FlowKey key;
    std::uint32_t seq = 0;
    bool syn = false;
    std::string payload;
    if (TcpPayload(p + at, caught, link, key, seq, syn, payload)) {
      if (std::get<2>(key) == sentinel || std::get<3>(key) == sentinel) {
        out.sentinel_seen = true;
      } else {
        Flow& flow = flows[key];
        if (!flow.have_base) {
          flow.base = syn ? seq + 1 : seq;
          flow.have_base = true;
        }
        if (!payload.empty()) {
          out.payload_bytes += payload.size();
          std::string& slot = flow.segments[seq - flow.base];
          if (payload.size() > slot.size()) slot = payload;  // a retransmission may carry more
        }
      }
    }
    at += caught;
  }
  for (auto& [key, flow] : flows) {
    std::string stream;
    for (auto& [offset, bytes] : flow.segments) {
      if (offset + bytes.size() <= stream.size()) continue;  // already held
      if (offset > stream.size()) stream.resize(offset);     // a gap (not seen): zeros
      stream.replace(offset, std::string::npos, bytes);
    }
    out.streams.push_back(std::move(stream));
  }
  return out;
}

}  // namespace

LoopbackCapture::~LoopbackCapture() {
  if (sentinel_fd_ >= 0) ::close(sentinel_fd_);
  if (pid_ > 0) testproc::Stop(pid_);
}

bool LoopbackCapture::Available(std::string& why) {
  if (::access(kTcpdump, X_OK) == 0) return true;
  why = std::string("tcpdump is not installed at ") + kTcpdump + " (run scripts/install-deps)";
  return false;
}

bool LoopbackCapture::Start(const std::vector<PortRange>& ports, std::string& error) {
  if (!Available(error)) return false;
  if (ports.empty()) {
    error = "no ports to capture";
    return false;
  }
  sentinel_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (sentinel_fd_ < 0 || ::bind(sentinel_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(sentinel_fd_, 4) != 0 ||
      ::getsockname(sentinel_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    return false;
  }
  sentinel_port_ = ntohs(a.sin_port);
  dir_ = testdirs::NewDir("capture").string();
  file_ = dir_ + "/loopback.pcap";
  log_ = dir_ + "/tcpdump.log";
  testproc::Spawn s;
  // --immediate-mode: every packet reaches tcpdump as it comes, not in blocks that a stop could
  // leave unread; -U: and the file at once; -Z root: tcpdump keeps the rights to write
  // into the test's folder; -B: a kernel buffer large enough for a loopback transfer's burst.
  s.argv = {kTcpdump, "-i",    "lo", "-n",   "-U", "-s",  "0",
            "-B",     "32768", "-Z", "root", "-w", file_, RangeFilter(ports, sentinel_port_)};
  s.log_path = log_;
  pid_ = testproc::Start(s);
  if (pid_ < 0) {
    error = "cannot start tcpdump";
    return false;
  }
  // It says "listening on lo" once the filter is in place; nothing before that is seen.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
  while (std::chrono::steady_clock::now() < until) {
    if (testfiles::ReadBytes(log_).find("listening on") != std::string::npos) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = "tcpdump ended at start (it needs root): " + testfiles::ReadBytes(log_);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error = "tcpdump did not start capturing: " + testfiles::ReadBytes(log_);
  return false;
}

bool LoopbackCapture::Stop(std::string& error) {
  if (pid_ <= 0) {
    error = "the capture was not started";
    return false;
  }
  // Packets reach the file in the order they crossed "lo": once the knock at the sentinel is
  // in it, so is everything before.
  bool knocked = false;
  CaptureFile capture;
  {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(sentinel_port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (!knocked && std::chrono::steady_clock::now() < until) {
      capture = ReadCaptureFile(file_, sentinel_port_);
      knocked = capture.sentinel_seen;
      if (!knocked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  }
  testproc::Stop(pid_);
  pid_ = -1;
  ::close(sentinel_fd_);
  sentinel_fd_ = -1;
  const std::string log = testfiles::ReadBytes(log_);
  if (!knocked) {
    error = "the capture never saw its closing packet: " + log;
    return false;
  }
  if (!capture.error.empty()) {
    error = capture.error;
    return false;
  }
  // A packet the kernel dropped is a gap: "no plain text in the capture" would prove nothing.
  const std::size_t dropped = log.find(" packets dropped by kernel");
  if (dropped == std::string::npos) {
    error = "tcpdump did not end cleanly: " + log;
    return false;
  }
  const std::size_t line = log.rfind('\n', dropped);
  if (std::stoul(log.substr(line == std::string::npos ? 0 : line + 1)) != 0) {
    error = "tcpdump lost packets: " + log;
    return false;
  }
  streams_ = std::move(capture.streams);
  payload_bytes_ = capture.payload_bytes;
  return true;
}

bool LoopbackCapture::Contains(const std::string& text) const {
  for (const std::string& s : streams_)
    if (s.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace testcap
