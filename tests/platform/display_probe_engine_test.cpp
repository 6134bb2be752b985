// The display probe asked before the toolkit starts: a display answers only when something
// listens where its name points (an X display's TCP port or its socket, abstract or a file, a
// Wayland socket); a name left behind with nothing there is no display, and a name the probe
// cannot read is left to the toolkit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/net/display_probe.h"
#include "support/test_dirs.h"

namespace {

// A listening socket for as long as it lives.
class Listener {
 public:
  Listener() = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  // On 127.0.0.1, a port the system chooses; 0 when none could be had.
  int ListenTcp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return 0;
    return ntohs(a.sin_port);
  }
  bool ListenUnix(const std::string& path, bool abstract) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(a.sun_path + offset, path.data(), path.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 4) == 0;
  }

 private:
  int fd_ = -1;
};

TEST(DisplayProbe, AnXDisplayAnswersOnlyWhereSomethingListens) {
  // TCP: port 6000 + N (the system's ports for the asking are above 6000).
  Listener tcp;
  const int port = tcp.ListenTcp();
  ASSERT_GE(port, 6000);
  const std::string number = std::to_string(port - 6000);
  EXPECT_TRUE(plat::x11_display_reachable("127.0.0.1:" + number));
  EXPECT_TRUE(plat::x11_display_reachable("127.0.0.1:" + number + ".0"));

  // The local forms: the abstract socket X servers on Linux listen on.
  const std::string local = std::to_string(50000 + ::getpid() % 10000);
  EXPECT_FALSE(plat::x11_display_reachable(":" + local));
  {
    Listener x;
    ASSERT_TRUE(x.ListenUnix("/tmp/.X11-unix/X" + local, true));
    EXPECT_TRUE(plat::x11_display_reachable(":" + local));
    EXPECT_TRUE(plat::x11_display_reachable("unix:" + local + ".0"));
  }
  EXPECT_FALSE(plat::x11_display_reachable(":" + local));

  // A socket named by its path.
  const std::filesystem::path dir = testdirs::NewDir("display-probe");
  const std::string path = (dir / "x").string();
  EXPECT_FALSE(plat::x11_display_reachable(path + ":0"));
  {
    Listener x;
    ASSERT_TRUE(x.ListenUnix(path, false));
    EXPECT_TRUE(plat::x11_display_reachable(path + ":0"));
  }
}

TEST(DisplayProbe, ANameLeftBehindIsNoDisplay) {
  // A port that was listened on a moment ago and is closed now.
  int port = 0;
  {
    Listener gone;
    port = gone.ListenTcp();
  }
  ASSERT_GE(port, 6000);
  EXPECT_FALSE(plat::x11_display_reachable("127.0.0.1:" + std::to_string(port - 6000)));
  EXPECT_FALSE(plat::x11_display_reachable("no-such-host.invalid:0", 200));
  // What the probe cannot read goes to the toolkit.
  for (const char* odd : {"", "nocolon", ":", ":x", "host:1a"})
    EXPECT_TRUE(plat::x11_display_reachable(odd)) << odd;
}

TEST(DisplayProbe, AWaylandSocketInTheRuntimeFolder) {
  const std::filesystem::path dir = testdirs::NewDir("wayland-probe");
  EXPECT_FALSE(plat::wayland_display_reachable("wayland-7", dir.string()));
  EXPECT_FALSE(plat::wayland_display_reachable("wayland-7", ""));
  EXPECT_FALSE(plat::wayland_display_reachable("", dir.string()));
  Listener w;
  ASSERT_TRUE(w.ListenUnix((dir / "wayland-7").string(), false));
  EXPECT_TRUE(plat::wayland_display_reachable("wayland-7", dir.string()));
  EXPECT_TRUE(plat::wayland_display_reachable((dir / "wayland-7").string(), "/elsewhere"));
}

}  // namespace
