#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace testproc {

namespace {

constexpr int kStopGraceMs = 2000;

// The child's environment: ours, with `extra` added or replacing entries of the same name (of
// two extra entries for one name, the later wins).
std::vector<std::string> MergedEnv(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  for (const auto& x : extra) {
    std::string prefix = x.substr(0, x.find('=') + 1);
    std::erase_if(out,
                  [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    out.push_back(x);
  }
  return out;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Forks; in the child wires fds 0, 1, 2 and runs the program. Only async-signal-safe calls
// between fork and exec: the test process may have threads (Qt's).
pid_t ForkExec(const Spawn& spawn, int in_fd, int out_fd, int err_fd) {
  std::vector<std::string> args = spawn.argv;
  std::vector<std::string> env = MergedEnv(spawn.env);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  if (spawn.own_group) ::setpgid(0, 0);
  if (in_fd >= 0) ::dup2(in_fd, 0);
  if (out_fd >= 0) ::dup2(out_fd, 1);
  if (err_fd >= 0) ::dup2(err_fd, 2);
  // Nothing else of the test process leaks into the child, except the one fd asked for.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != spawn.pass_fd) ::close(fd);
  if (spawn.pass_fd >= 0) ::fcntl(spawn.pass_fd, F_SETFD, 0);
  ::execvpe(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

int OpenLog(const std::string& path) {
  if (path.empty()) return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

}  // namespace

pid_t Start(const Spawn& spawn) {
  const char* in_path = spawn.stdin_path.empty() ? "/dev/null" : spawn.stdin_path.c_str();
  int null_in = ::open(in_path, O_RDONLY | O_CLOEXEC);
  int log = OpenLog(spawn.log_path);
  pid_t pid = ForkExec(spawn, null_in, log, log);
  if (null_in >= 0) ::close(null_in);
  if (log >= 0) ::close(log);
  if (pid > 0 && spawn.own_group) ::setpgid(pid, pid);
  return pid;
}

void Stop(pid_t pid, bool group) {
  if (pid <= 0) return;
  ::kill(group ? -pid : pid, SIGTERM);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(group ? -pid : pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

int Run(const Spawn& spawn, const std::string& input, std::string* output) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return -1;
  }
  int log = spawn.log_path.empty() ? -1 : OpenLog(spawn.log_path);
  pid_t pid = ForkExec(spawn, in[0], out[1], log >= 0 ? log : out[1]);
  ::close(in[0]);
  ::close(out[1]);
  if (log >= 0) ::close(log);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    return -1;
  }
  // Input first (small: passwords, answers), then read the output to its end.
  std::size_t sent = 0;
  while (sent < input.size()) {
    ssize_t n = ::write(in[1], input.data() + sent, input.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (output) *output = got;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testproc
