/*
 * Decides whether a display server accepts connections by turning a display name into a Unix
 * socket path or a TCP address, connecting once and closing the descriptor. The two public
 * functions only parse names; the helpers above them own the descriptors and close each one they
 * open. No state is kept between calls.
 */
#include "platform/net/display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace plat {

namespace {

constexpr int kX11TcpBase = 6000;

// A connection to a Unix socket; `abstract`: in the abstract namespace (no file).
bool UnixReachable(const std::string& path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  // Strictly less than the array size, so a file path keeps a zero byte behind it. In the abstract
  // case the leading zero byte takes one place, hence the offset.
  if (path.empty() || path.size() + offset >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // An abstract name is delimited by this length, not by a zero byte; passing sizeof(addr) would
  // make the trailing zeros part of the name and match no server.
  const socklen_t len =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
  ::close(fd);
  return ok;
}

bool ConnectWithin(const addrinfo& ai, int timeout_ms) {
  const int fd =
      ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
  if (fd < 0) return false;
  bool ok = ::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0;
  // A non-blocking connect still under way reports EINPROGRESS. The socket turns writable on
  // success and on failure alike, so SO_ERROR has to tell which it was.
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof(error);
    ok = ::poll(&p, 1, timeout_ms) == 1 &&
         ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  ::close(fd);
  return ok;
}

bool TcpReachable(const std::string& host, int port, int timeout_ms) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
  bool ok = false;
  for (const addrinfo* ai = list; ai != nullptr && !ok; ai = ai->ai_next)
    ok = ConnectWithin(*ai, timeout_ms);
  ::freeaddrinfo(list);
  return ok;
}

}  // namespace

bool x11_display_reachable(std::string_view display, int timeout_ms) {
  // The last colon splits the name: "localhost:10.0" gives host "localhost" and number "10", so
  // TCP port 6010.
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return true;
  const std::string host(display.substr(0, colon));
  std::string_view number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));  // the screen does not matter
  if (number.empty() || number.size() > 5 ||
      number.find_first_not_of("0123456789") != std::string_view::npos)
    return true;
  // Cannot throw: the check above leaves one to five digits, at most 99999.
  const int n = std::stoi(std::string(number));
  if (!host.empty() && host.front() == '/') return UnixReachable(host, false);
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::string(number);
    return UnixReachable(path, true) || UnixReachable(path, false);
  }
  return TcpReachable(host, kX11TcpBase + n, timeout_ms);
}

bool wayland_display_reachable(std::string_view name, std::string_view runtime_dir) {
  if (name.empty()) return false;
  if (name.front() == '/') return UnixReachable(std::string(name), false);
  if (runtime_dir.empty()) return false;
  return UnixReachable(std::string(runtime_dir) + "/" + std::string(name), false);
}

}  // namespace plat
