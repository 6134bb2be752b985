// Paths, temporary files, the clock and command-line words: the part of the platform without Qt.
#include "platform/net/files.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace plat {

namespace {
constexpr const char* kConfigFolder = "korvel";
}  // namespace

std::string program_path() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length; a failure
  // gives an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

std::string config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative or empty XDG_CONFIG_HOME is ignored and HOME decides, with /tmp in place of an
  // unset or empty HOME.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + kConfigFolder;
}

bool ensure_config_dir() {
  std::error_code ec;
  const std::string dir = config_dir();
  std::filesystem::create_directories(dir, ec);
  // The final state is what counts: create_directories also returns false when the directory was
  // already there.
  return std::filesystem::is_directory(dir, ec);
}

std::string current_dir() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool set_current_dir(const std::string& dir) { return !dir.empty() && chdir(dir.c_str()) == 0; }

// Resolves `dir` as a change of directory from `from` would, but leaves the process's own
// directory alone. The result is absolute with links resolved, or empty when the target is no
// directory or may not be entered (X_OK on a directory is the right to enter it).
std::string entered_dir(const std::string& from, const std::string& dir) {
  if (dir.empty()) return {};
  const std::string path = dir[0] == '/' || from.empty() ? dir : from + "/" + dir;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(path.c_str(), X_OK) != 0)
    return {};
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Looks at both the link and its target: a symbolic link must belong to the user too, since its
// owner chooses where it points. Others may read the file but not write it, so mode 0644 passes
// and 0664 does not.
bool file_is_users_own(const std::string& path) {
  struct stat link {};
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &link) != 0 || stat(path.c_str(), &st) != 0) return false;
  const uid_t me = geteuid();
  if (S_ISLNK(link.st_mode) && link.st_uid != me) return false;
  return S_ISREG(st.st_mode) && st.st_uid == me && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

PrivateFile read_private_file(const std::string& path) {
  PrivateFile out;
  // Opened first and checked through the descriptor, so the checks and the reads concern the same
  // file even if the path is replaced meanwhile. O_NONBLOCK keeps the open from hanging on a FIFO
  // that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    out.state = err == ENOENT ? PrivateFile::State::kMissing : PrivateFile::State::kUnreadable;
    out.why = std::strerror(err);
    return out;
  }
  struct stat st {};
  // Holds for the three refusals below, which only fill in `why`; the other branches overwrite it.
  out.state = PrivateFile::State::kRefused;
  if (fstat(fd, &st) != 0) {
    out.state = PrivateFile::State::kUnreadable;
    out.why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    out.why = "not a regular file";
  } else if (st.st_uid != geteuid()) {
    out.why = "it belongs to another user";
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    out.why = "group or others may read or write it (chmod 600 makes it private)";
  } else {
    std::string text;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.state = PrivateFile::State::kUnreadable;
        out.why = std::strerror(errno);
        break;
      }
      // Only the end of the file hands the text over, so a read that fails halfway returns no
      // partial content.
      if (n == 0) {
        out.state = PrivateFile::State::kRead;
        out.text = std::move(text);
        break;
      }
      text.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return out;
}

bool disable_core_dumps() {
  const struct rlimit none = {0, 0};
  // The hard limit drops to 0 as well, so an unprivileged process cannot raise it again. `ok`
  // stands last in the next step so that prctl runs even when setrlimit failed.
  bool ok = setrlimit(RLIMIT_CORE, &none) == 0;
  // Not dumpable also keeps other processes of the user from reading its memory.
  ok = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ok;
  return ok;
}

namespace {

// "<tmp>/<prefix>XXXXXX", the template mkstemp and mkdtemp fill in.
std::vector<char> TempPattern(std::string_view prefix) {
  std::string dir;
  if (const char* t = std::getenv("TMPDIR"); t && *t)
    dir = t;
  else
    dir = "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string pattern = dir + "/" + std::string(prefix) + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkstemp and mkdtemp write the chosen name over the X's, so they need a writable,
  // zero-terminated buffer rather than a constant string.
  buf.push_back('\0');
  return buf;
}

}  // namespace

// The file exists, empty, when this returns, which keeps the name taken; removing it is left to
// the caller. Empty result on failure.
std::string temp_file_name(std::string_view prefix) {
  std::vector<char> buf = TempPattern(prefix);
  int fd = mkstemp(buf.data());  // creates the file with mode 0600
  if (fd < 0) return {};
  close(fd);
  return std::string(buf.data());
}

std::string temp_dir_name(std::string_view prefix) {
  std::vector<char> buf = TempPattern(prefix);
  if (mkdtemp(buf.data()) == nullptr) return {};  // created with mode 0700
  return std::string(buf.data());
}

// Quotes group and are dropped, and may open in the middle of a word: a "b c"d gives the words a
// and b cd. An unclosed quote runs to the end of the line.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  bool in_word = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // Set by the quote itself, so that "" yields an empty word instead of nothing.
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(std::move(cur));
      // A moved-from string has unspecified content; clearing it makes the next word start empty.
      cur.clear();
      in_word = false;
    } else {
      cur += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(cur));
  return words;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  // The mode bits as well: root passes access(X_OK) on some file systems regardless.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) && access(path.c_str(), X_OK) == 0;
}

}  // namespace plat
