#include "support/test_dirs.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace testdirs {

namespace {

fs::path MakeUnique(const fs::path& parent, std::string_view tag) {
  std::string tmpl = (parent / (std::string(tag) + "-XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {};
  return fs::path(buf.data());
}

pid_t g_owner = 0;

void RemoveProcessDir() {
  // A forked child that exits normally must not take its parent's folder with it.
  if (::getpid() != g_owner) return;
  std::error_code ec;
  fs::remove_all(ProcessDir(), ec);
}

}  // namespace

// Folders of test processes that were killed before their exit handler ran (a time-out, a
// crash) go when the next test process starts: korvel-test-PID-XXXXXX with PID gone.
static void RemoveFoldersOfEndedProcesses(const fs::path& parent) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(parent, ec)) {
    const std::string name = e.path().filename().string();
    const std::string prefix = "korvel-test-";
    if (name.rfind(prefix, 0) != 0) continue;
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(e.path(), ignored);
    }
  }
}

const fs::path& ProcessDir() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const fs::path* dir = new fs::path([] {
    RemoveFoldersOfEndedProcesses(fs::temp_directory_path());
    fs::path made =
        MakeUnique(fs::temp_directory_path(), "korvel-test-" + std::to_string(::getpid()));
    if (made.empty()) {
      std::perror("korvel tests: cannot make a folder under the temp directory");
      std::abort();
    }
    ::chmod(made.c_str(), 0711);
    g_owner = ::getpid();
    std::atexit(RemoveProcessDir);
    return made;
  }());
  return *dir;
}

fs::path NewDir(std::string_view tag) {
  fs::path made = MakeUnique(ProcessDir(), tag.empty() ? std::string_view("dir") : tag);
  if (made.empty()) {
    std::perror("korvel tests: cannot make a test folder");
    std::abort();
  }
  return made;
}

void IsolateProcess() {
  // The real servers read the tests' files as their unprivileged account: a caller's umask of
  // 077 would hide them ("550 Failed to open file"), so every test starts from the usual 022.
  ::umask(022);
  const fs::path& dir = ProcessDir();
  for (const char* sub : {"work", "tmp", "config", "cache", "data", "runtime", "home"})
    fs::create_directories(dir / sub);
  ::chmod((dir / "runtime").c_str(), 0700);
  ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  // Libraries' caches and data (libcanberra's sound cache in ~/.cache) stay here too.
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  // A home of the process's own: the developer's ~/.netrc is never read for a test's logon.
  ::setenv("HOME", (dir / "home").c_str(), 1);
  ::unsetenv("NETRC");
  // A session bus that is not there: the developer's own (and keyring) is never reached, and no
  // bus is launched for a test's X display (an unset address makes D-Bus start one per process
  // there). Keyring tests start a bus of their own.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-session-bus").string()).c_str(),
           1);
  fs::current_path(dir / "work");
}

}  // namespace testdirs
