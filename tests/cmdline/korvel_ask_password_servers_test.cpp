// --ask-password: the real korvel program asks for the password on its controlling terminal (a
// pseudo-terminal here) without echo, and logs on with what was typed, against vsftpd on
// 127.0.0.1. Without a terminal it says so and sends nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

// Upper bound in milliseconds on one run of the program. A prompt that never comes, or a program
// that never ends, then fails its case instead of hanging the test.
constexpr int kRunLimitMs = 30000;

// Each test gets its own server and folder. RunKorvel plays the user at the master end of the
// terminal, while standard error goes to a file, so the two outputs can be checked apart.
class KorvelAskPassword : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    dir_ = testdirs::NewDir("askpw");
    fs::create_directories(dir_);
    // No server section and no stored password here: host and user come from the ftp address on
    // the command line.
    std::ofstream(dir_ / "KORVEL.INI") << "[_config_]\nAUTOSTART=0\n";
    std::ofstream(fs::path(server_->local_root()) / "here.txt", std::ios::binary) << "typed";
    fs::permissions(fs::path(server_->local_root()) / "here.txt", fs::perms::all);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (server_) server_->Stop();
  }

  // status is the exit code, or -1 when the terminal could not be set up, the time limit passed or
  // a signal ended the program.
  struct Run {
    int status = -1;
    std::string terminal;  // everything the program wrote on its terminal
  };

  // Starts korvel in a session of its own; with `tty`, a pseudo-terminal is its controlling
  // terminal and `typed` is typed there once the password prompt has been shown.
  Run RunKorvel(const std::vector<std::string>& args, bool tty, const std::string& typed) {
    Run run;
    int master = -1;
    std::string slave;
    if (tty) {
      // O_NOCTTY keeps this terminal from becoming the test process's own controlling terminal.
      master = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
      slave = ::ptsname(master);
    }
    const std::string exe = std::string(KORVEL_BINARY_DIR) + "/bin/korvel";
    std::vector<std::string> words = {exe, "-i", (dir_ / "KORVEL.INI").string()};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, so words must not change between here and
    // execv.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string err = (dir_ / "stderr.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();  // no controlling terminal, until the slave is opened
      if (tty) {
        // Opened without O_NOCTTY on purpose: a session leader that has no controlling terminal
        // gets the first one it opens.
        const int fd = ::open(slave.c_str(), O_RDWR);
        // _exit leaves the forked copy without running the test's exit handlers or flushing its
        // buffers. 120 to 122 match no expected status, so a failed setup shows up as itself.
        if (fd < 0) ::_exit(120);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
      } else {
        const int fd = ::open("/dev/null", O_RDWR);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
      }
      // O_TRUNC makes Stderr() return the text of the latest run only.
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(e, 2);
      if (::chdir(dir_.c_str()) != 0) ::_exit(121);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
      ::execv(exe.c_str(), argv.data());
      ::_exit(122);
    }
    const auto start = std::chrono::steady_clock::now();
    bool typed_yet = false;
    int status = 0;
    for (;;) {
      // WNOHANG, because the terminal has to be read while the program runs: it would block once
      // the terminal's buffer was full.
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kRunLimitMs)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // Replaces the status of the killed child, so that a timeout is reported as -1.
        status = -1;
        break;
      }
      if (master >= 0) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN) != 0) {
          char buf[512];
          const ssize_t n = ::read(master, buf, sizeof buf);
          if (n > 0) run.terminal.append(buf, static_cast<std::size_t>(n));
        }
        // Searches all the text so far, since the prompt may arrive split over several reads.
        // Typing earlier could be echoed before the program turns echo off.
        if (!typed_yet && run.terminal.find("Password for ") != std::string::npos) {
          typed_yet = true;
          const std::string line = typed + "\n";
          if (::write(master, line.data(), line.size()) < 0) break;
        }
      } else {
        ::usleep(20000);
      }
    }
    // Output written just before the exit may still be waiting in the terminal. The zero timeout
    // takes what is there and does not wait for more.
    if (master >= 0) {
      pollfd p{master, POLLIN, 0};
      while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
        char buf[512];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        run.terminal.append(buf, static_cast<std::size_t>(n));
      }
      ::close(master);
    }
    run.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  std::string Stderr() const { return testfiles::ReadBytes(dir_ / "stderr.txt"); }

  std::unique_ptr<RealFtpServer> server_;
  fs::path dir_;
};

TEST_F(KorvelAskPassword, ThePasswordIsTypedOnTheTerminalWithoutEcho) {
  const std::string address = "ftp://" + std::string(ftptest::kLocalUser) +
                              "@127.0.0.1:" + std::to_string(server_->port()) + "/here.txt";
  const fs::path got = dir_ / "got.txt";
  // The option is tried both before and after the two addresses. A rejected password is expected
  // to exit with 3, a missing terminal with 1.
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool tty;
    std::string typed;
    int status;
  } cases[] = {
      {"the right password",
       {"--ask-password", address, "local:" + got.string()},
       true,
       ftptest::kLocalPassword,
       0},
      {"a wrong one", {address, "local:" + got.string(), "--ask-password"}, true, "wrong-pw", 3},
      {"no terminal", {"--ask-password", address, "local:" + got.string()}, false, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case leaves this file behind, which would break the check below that a failed run
    // creates none.
    fs::remove(got);
    const Run run = RunKorvel(c.args, c.tty, c.typed);
    EXPECT_EQ(run.status, c.status) << Stderr() << run.terminal;
    EXPECT_EQ(fs::exists(got), c.status == 0);
    if (c.status == 0) EXPECT_EQ(testfiles::ReadBytes(got), "typed");
    if (c.tty) {
      EXPECT_NE(
          run.terminal.find("Password for " + std::string(ftptest::kLocalUser) + " on 127.0.0.1:"),
          std::string::npos)
          << run.terminal;
      // Not echoed, nor shown anywhere else.
      EXPECT_EQ(run.terminal.find(c.typed), std::string::npos) << run.terminal;
      EXPECT_EQ(Stderr().find(c.typed), std::string::npos) << Stderr();
    } else {
      EXPECT_NE(Stderr().find("No password was typed"), std::string::npos) << Stderr();
    }
  }
}

}  // namespace
