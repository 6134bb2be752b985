/*
 * Prompts and reads through /dev/tty, so redirected standard input or output does not matter. Each
 * read opens its own descriptor, writes the prompt, then gathers bytes up to a newline, with
 * NoEcho hiding the typing if asked. No state is kept between calls.
 */
#include "platform/net/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may be partial: after 4 of 10 bytes, the loop goes on with the other 6.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Echo off for as long as it lives; the terminal's settings come back whatever happens.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH also discards input typed but not yet read.
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

bool terminal_available() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<std::string> read_terminal_line(std::string_view prompt, bool echo) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> line;
  {
    // The inner block ends before the close, because restoring the settings needs the open
    // descriptor.
    std::optional<NoEcho> quiet;
    if (!echo) quiet.emplace(fd);
    if (WriteAll(fd, prompt)) {
      std::string text;
      char c = 0;
      for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) break;  // SIGINT or SIGTERM: the run ends
        // End of input before a newline drops the partial text; a bare newline gives an empty
        // string instead.
        if (n <= 0) break;
        if (c == '\n') {
          line = std::move(text);
          break;
        }
        text += c;
      }
    }
  }
  ::close(fd);
  return line;
}

}  // namespace plat
