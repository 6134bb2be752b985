// Paths, temporary files, program start, sound, clipboard and system figures.
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <canberra.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/qt_internal.h"
#include "platform/system.h"

// Wraps POSIX, Qt and libcanberra calls so that callers get plain strings, numbers and booleans,
// with failure reported as an empty string, zero or false. Two pieces of state last as long as the
// process: the sound context, created on first use and shared by both sound functions, and the
// list of started process ids, which start_program prunes before a launch and extends after one.
// Text of unknown encoding goes through DisplayQ, which tries the stricter decodings before the
// one that accepts any bytes. Functions that need QApplication call EnsureApp first.
extern char** environ;

namespace plat {
namespace detail {
namespace {

constexpr const char* kConfigFolder = "korvel";

// One canberra context for the whole run; nullptr when sound is unavailable.
ca_context* Sound() {
  // The lambda runs once, on the first call, so a failed creation is remembered as nullptr and not
  // tried again.
  static ca_context* ctx = [] {
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "KORVEL", CA_PROP_APPLICATION_ID,
                            "korvel", nullptr);
    return c;
  }();
  return ctx;
}

bool ValidUtf8(std::string_view s) {
  QStringDecoder d(QStringDecoder::Utf8);
  // The decoder sets its error flag while converting, so the result must be stored in a QString
  // before hasError is asked.
  QString decoded = d.decode(QByteArrayView(s.data(), qsizetype(s.size())));  // lazy until held
  return !d.hasError();
}

// Started programs are not waited for; their exits are collected at the next start so that
// they do not linger as zombies (no process-wide SIGCHLD change: others wait for children).
std::vector<pid_t>& Started() {
  static std::vector<pid_t> pids;
  return pids;
}
void ReapChildren() {
  auto& pids = Started();
  // With WNOHANG, waitpid returns 0 for a child that is still running, and that pid is kept. A pid
  // means it was collected now and -1 that there is nothing to wait for; both leave the list.
  std::erase_if(pids, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
}

}  // namespace

// Tries ASCII, UTF-8, Big5 and Latin-1 in that order. UTF-8 comes before Big5 because its byte
// patterns are stricter, so a match is strong evidence. Latin-1 maps every byte to a character and
// so must come last.
QString DisplayQ(std::string_view raw) {
  QByteArrayView bytes(raw.data(), qsizetype(raw.size()));
  bool ascii = true;
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return QString::fromLatin1(bytes);
  if (ValidUtf8(raw)) return QString::fromUtf8(bytes);
  QStringDecoder big5("Big5");
  // Big5 support depends on how Qt was built; without it the text falls through to Latin-1.
  if (big5.isValid()) {
    QString s = big5.decode(bytes);
    if (!big5.hasError()) return s;
  }
  return QString::fromLatin1(bytes);
}

}  // namespace detail

using namespace detail;

std::string display_text(std::string_view raw) { return FromQ(DisplayQ(raw)); }

std::string program_path() {
  char buf[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

std::string config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored, as if it were unset. "/data/cfg//" gives
  // "/data/cfg/korvel".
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
  QString dir = QString::fromStdString(config_dir());
  // mkpath also succeeds when the directory already exists.
  return QDir().mkpath(dir) && QFileInfo(dir).isDir();
}

std::string current_dir() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool set_current_dir(const std::string& dir) { return !dir.empty() && chdir(dir.c_str()) == 0; }

bool file_exists(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling link counts as absent, while a directory counts as existing.
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Checks the link itself with lstat and its target with stat. Another user's link is refused even
// if it points to a file of ours, since its owner could redirect it. The target must belong to the
// effective user and be writable by nobody else: mode 0644 passes, 0664 does not.
bool file_is_users_own(const std::string& path) {
  struct stat link {};
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &link) != 0 || stat(path.c_str(), &st) != 0) return false;
  const uid_t me = geteuid();
  if (S_ISLNK(link.st_mode) && link.st_uid != me) return false;
  return st.st_uid == me && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool disable_core_dumps() {
  const struct rlimit none = {0, 0};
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
  // mkstemp and mkdtemp overwrite the X characters in place, so they need a writable buffer that
  // ends in NUL.
  buf.push_back('\0');
  return buf;
}

}  // namespace

// The file is left on disk, empty, which reserves the name; the caller opens it again by name and
// has to remove it. An empty result means that creation failed.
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

// True means the program was launched, and says nothing about how it ends. A name without a slash
// is looked up in PATH.
bool start_program(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  ReapChildren();
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  // The pointers lead into the strings of copy, so copy must not change or go away before
  // posix_spawnp returns.
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp reports a missing program as an error instead of a child that exits.
  // The signals KORVEL ignores for itself start at their defaults in the program it starts.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t reset;
  sigemptyset(&reset);
  sigaddset(&reset, SIGPIPE);
  sigaddset(&reset, SIGXFSZ);
  // Ignored signals stay ignored across exec, hence the explicit reset; the set has no effect
  // without POSIX_SPAWN_SETSIGDEF below.
  posix_spawnattr_setsigdefault(&attr, &reset);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawnp(&pid, copy[0].c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  Started().push_back(pid);
  return true;
}

// Splits at spaces and tabs outside double quotes. Quotes are dropped and may stand inside a word:
// a"b c"d becomes the one word ab cd. There is no escape character, and an unclosed quote runs to
// the end of the line.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  bool in_word = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone starts a word, so "" yields an empty argument instead of vanishing.
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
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
  // Directories usually carry execute bits too, which is why a regular file is required.
  struct stat st;
  // The mode bits as well: root passes access(X_OK) on some file systems regardless.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) && access(path.c_str(), X_OK) == 0;
}

bool play_wave_file(const std::string& path) {
  if (!file_exists(path)) return false;
  ca_context* c = Sound();
  if (!c) return false;
  // Playback goes on in the background; success means that the request was accepted, not that the
  // sound has finished.
  return ca_context_play(c, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr) == CA_SUCCESS;
}

void beep(Beep kind) {
  const char* event = kind == Beep::Asterisk      ? "dialog-information"
                      : kind == Beep::Exclamation ? "dialog-warning"
                                                  : "bell";
  ca_context* c = Sound();
  // Qt's beep is the fallback when there is no context or the event sound is refused.
  if (c && ca_context_play(c, 0, CA_PROP_EVENT_ID, event, nullptr) == CA_SUCCESS) return;
  EnsureApp();
  QApplication::beep();
}

void clipboard_set_text(std::string_view text) {
  EnsureApp();
  QApplication::clipboard()->setText(ToQ(text));
}

std::uint64_t memory_available_kb() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  // Each pass reads a name and a number, and getline then drops the unit so that the next pass
  // starts on a new line. The result is 0 if the entry is not found.
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value;
  }
  return 0;
}

std::uint64_t disk_free_kb(const std::string& path) {
  struct statvfs st;
  if (statvfs(path.empty() ? "." : path.c_str(), &st) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Widening to 64
  // bits first keeps the product from overflowing where the fields are narrower: 1000 blocks of
  // 4096 bytes give 4000. A result of 0 can mean a full disk or a failed call.
  return std::uint64_t(st.f_bavail) * st.f_frsize / 1024;
}

}  // namespace plat
