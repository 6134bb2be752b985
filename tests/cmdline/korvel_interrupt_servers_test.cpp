// The real korvel program in command-line mode, interrupted in the middle of a receive: SIGINT
// and SIGTERM leave what arrived as NAME.part and end the run with 130 and 143; SIGKILL leaves
// the hidden file, which the next run takes as NAME.part. Either way the next run goes on from
// there with REST; the same offscreen and with no display at all. The server is scripted and stops
// sending after a part of the file, so the test signals the program once that part is on disk,
// never at a guessed moment. A tree receive with parallel connections (vsftpd, slowed down) stops
// every connection and keeps each partial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/session/session_profile.h"
#include "support/child_process.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

constexpr std::size_t kFileSize = 256 * 1024;
constexpr std::size_t kStallAt = 64 * 1024;  // the first run gets this much, then nothing
constexpr int kWaitMs = 20000;
constexpr std::size_t kNoStall = std::string::npos;
constexpr std::size_t kChangedHead = 32;  // bytes a second server's copy differs in

std::string Pattern() {
  std::string data(kFileSize, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + 7) % 251);
  return data;
}

// A small FTP server for one file: the logon, SIZE, REST, PASV and RETR. Past `stall_at` bytes
// it sends nothing more and waits for the client to close the data connection.
ScriptedFtpServer::Step ServeFile(const std::string& data, std::size_t stall_at) {
  return [data, stall_at](ScriptedFtpServer::Session& s) {
    std::uint64_t rest = 0;
    std::string line;
    while (s.ReadCommand(line, kWaitMs)) {
      const std::size_t blank = line.find(' ');
      const std::string verb = line.substr(0, blank);
      const std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
      bool sent = true;
      if (verb == "USER") {
        sent = s.Send("331 password please\r\n");
      } else if (verb == "PASS") {
        sent = s.Send("230 logged on\r\n");
      } else if (verb == "FEAT") {
        sent = s.Send("211-Features:\r\n SIZE\r\n REST STREAM\r\n211 End\r\n");
      } else if (verb == "SYST") {
        sent = s.Send("215 UNIX Type: L8\r\n");
      } else if (verb == "PWD") {
        sent = s.Send("257 \"/\" is the folder\r\n");
      } else if (verb == "TYPE" || verb == "NOOP" || verb == "OPTS") {
        sent = s.Send("200 ok\r\n");
      } else if (verb == "SIZE") {
        sent = s.Send("213 " + std::to_string(data.size()) + "\r\n");
      } else if (verb == "REST") {
        rest = std::stoull(arg);
        sent = s.Send("350 Restarting at " + arg + "\r\n");
      } else if (verb == "PASV") {
        std::string reply;
        sent = s.PassiveListen(reply) && s.Send(reply + "\r\n");
      } else if (verb == "RETR") {
        if (!s.Send("150 Opening BINARY mode data connection (" + std::to_string(data.size()) +
                    " bytes)\r\n") ||
            !s.DataAccept(kWaitMs))
          return false;
        const std::size_t end = std::min(stall_at, data.size());
        if (rest < end) s.DataSend(data.substr(rest, end - rest));
        if (stall_at != kNoStall) {
          std::string ignored;
          s.DataReceiveAll(ignored, kWaitMs);  // until the client gives up on it
          s.DataClose();
          return true;
        }
        s.DataClose();
        sent = s.Send("226 Transfer complete\r\n");
        rest = 0;
      } else if (verb == "QUIT") {
        s.Send("221 bye\r\n");
        return true;
      } else {
        sent = s.Send("502 not here\r\n");
      }
      if (!sent) return false;
    }
    return true;
  };
}

std::vector<fs::path> HiddenFiles(const fs::path& dir) {
  std::vector<fs::path> found;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".korvel-", 0) == 0) found.push_back(e.path());
  return found;
}

class KorvelInterrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("interrupt");
    fs::create_directories(dir_ / "down");
    target_ = dir_ / "down" / "x.dat";
  }
  void TearDown() override {
    if (pid_ > 0) testproc::Stop(pid_);
    if (HasFailure()) std::printf("korvel's output:\n%s\n", testfiles::ReadBytes(log_).c_str());
    if (server_) server_->Stop();
  }

  // A server for one run of the program, and the profile that names it.
  void NewServer(std::size_t stall_at) {
    if (server_) server_->Stop();
    server_ = std::make_unique<ScriptedFtpServer>();
    server_->Reply("220 scripted").Then(ServeFile(data_, stall_at));
    server_->Start();
    std::ofstream(dir_ / "KORVEL.INI")
        << "[_config_]\nAUTOSTART=0\nMAILADDR=korvel@example.com\n\n[srv]\nHOST=127.0.0.1\nPORT="
        << server_->port() << "\nTIMEOUT=20\nPASVMODE=1\n";
  }
  // Offscreen, or (`no_display`) with no display at all: the run without a window.
  void StartKorvel(bool no_display = false) {
    testproc::Spawn spawn;
    if (no_display)
      spawn.argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
    spawn.argv.insert(spawn.argv.end(),
                      {std::string(KORVEL_BINARY_DIR) + "/bin/korvel", "-i",
                       (dir_ / "KORVEL.INI").string(), "srv:x.dat", "local:" + target_.string()});
    spawn.env = {"XDG_CONFIG_HOME=" + dir_.string()};
    if (!no_display) spawn.env.push_back("QT_QPA_PLATFORM=offscreen");
    log_ = dir_ / ("korvel-" + std::to_string(++runs_) + ".log");
    spawn.log_path = log_.string();
    pid_ = testproc::Start(spawn);
    ASSERT_GT(pid_, 0);
  }
  // The exit status of the run, -1 when it did not exit by itself within the wait.
  int WaitExit() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  // Waits until the receive under way holds `bytes` in its hidden file.
  bool HiddenFileHolds(std::size_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < until) {
      for (const fs::path& p : HiddenFiles(target_.parent_path())) {
        std::error_code ec;
        if (fs::file_size(p, ec) == bytes) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool ServerSaw(const std::string& command) {
    const std::vector<std::string> got = server_->received();
    return std::find(got.begin(), got.end(), command) != got.end();
  }

  const std::string data_ = Pattern();
  fs::path dir_, target_, log_;
  std::unique_ptr<ScriptedFtpServer> server_;
  pid_t pid_ = -1;
  int runs_ = 0;
};

TEST_F(KorvelInterrupt, AnInterruptedReceiveKeepsItsPartAndTheNextRunGoesOnFromIt) {
  struct Case {
    const char* what;
    int signal;
    int status;            // -1: the run does not exit by itself
    bool part_after_kill;  // NAME.part right after the run (a killed run leaves the hidden file)
  };
  const Case cases[] = {
      {"SIGINT", SIGINT, 130, true},
      {"SIGTERM", SIGTERM, 143, true},
      {"SIGKILL", SIGKILL, -1, false},
  };
  for (const bool no_display : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (no_display ? ", no display" : ", offscreen"));
      fs::remove_all(target_.parent_path());
      fs::create_directories(target_.parent_path());
      testfiles::WriteBytes(target_, "the old copy");

      NewServer(kStallAt);
      ASSERT_NO_FATAL_FAILURE(StartKorvel(no_display));
      ASSERT_TRUE(HiddenFileHolds(kStallAt));
      ASSERT_EQ(::kill(pid_, c.signal), 0);
      if (c.status >= 0) {
        EXPECT_EQ(WaitExit(), c.status);
      } else {
        int status = 0;
        ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
        EXPECT_TRUE(WIFSIGNALED(status));
      }
      EXPECT_EQ(testfiles::ReadBytes(target_), "the old copy");
      const std::string part = target_.string() + ".part";
      EXPECT_EQ(fs::exists(part), c.part_after_kill);
      EXPECT_EQ(HiddenFiles(target_.parent_path()).size(), c.part_after_kill ? 0u : 1u);
      if (c.part_after_kill) {
        EXPECT_TRUE(testfiles::ReadBytes(part) == data_.substr(0, kStallAt));
      }

      // The next run goes on from what the first one got.
      NewServer(kNoStall);
      ASSERT_NO_FATAL_FAILURE(StartKorvel(no_display));
      EXPECT_EQ(WaitExit(), 0);
      EXPECT_TRUE(ServerSaw("REST " + std::to_string(kStallAt)));
      EXPECT_TRUE(testfiles::ReadBytes(target_) == data_);  // not printed: 256 KiB
      EXPECT_FALSE(fs::exists(part));
      EXPECT_TRUE(HiddenFiles(target_.parent_path()).empty());
    }
}

// A tree receive on the logged-on connection, and over two more connections, each on a thread of
// its own, interrupted while files come in: each file under way stops and keeps what arrived as
// NAME.part, the files that waited are not started, and the run ends with 130. The next run
// goes on from the parts.
TEST(KorvelTreeInterrupt, SigintStopsEveryConnectionOfATreeAndKeepsTheirParts) {
  ftptest::RealFtpServer server(ftptest::RealFtpServer::Kind::Vsftpd);
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  server.set_max_rate(64 * 1024);  // each file takes seconds
  ASSERT_TRUE(server.Start(why)) << why;
  const fs::path remote = fs::path(server.local_root()) / "site";
  fs::create_directories(remote);
  const std::string data = Pattern() + Pattern() + Pattern() + Pattern();  // 1 MiB
  const char* names[] = {"a.bin", "b.bin", "c.bin"};
  for (const char* name : names) testfiles::WriteBytes(remote / name, data);
  ftptest::GiveToTestUser(remote);
  for (const std::size_t connections : {1u, 2u}) {
    SCOPED_TRACE("-P " + std::to_string(connections));
    const fs::path dir = testdirs::NewDir("tree-interrupt");
    std::ofstream(dir / "KORVEL.INI")
        << "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=127.0.0.1\nPORT=" << server.port()
        << "\nTIMEOUT=20\nUID=" << ftptest::kLocalUser
        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
    const fs::path got = dir / "got";
    testproc::Spawn spawn;
    spawn.argv = {std::string(KORVEL_BINARY_DIR) + "/bin/korvel",
                  "-i",
                  (dir / "KORVEL.INI").string(),
                  "-r",
                  "srv:site",
                  "local:" + got.string(),
                  "-P",
                  std::to_string(connections)};
    spawn.env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.string()};
    const fs::path log = dir / "korvel.log";
    spawn.log_path = log.string();
    pid_t pid = testproc::Start(spawn);
    ASSERT_GT(pid, 0);
    // As many receives under way as connections, each with bytes on disk.
    bool under_way = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!under_way && std::chrono::steady_clock::now() < until) {
      std::size_t with_bytes = 0;
      if (fs::exists(got))
        for (const fs::path& p : HiddenFiles(got)) {
          std::error_code ec;
          if (fs::file_size(p, ec) > 0 && !ec) ++with_bytes;
        }
      under_way = with_bytes == connections;
      if (!under_way) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(under_way) << testfiles::ReadBytes(log);
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << testfiles::ReadBytes(log);
    EXPECT_EQ(WEXITSTATUS(status), 130) << testfiles::ReadBytes(log);
    EXPECT_TRUE(HiddenFiles(got).empty());
    std::map<std::string, std::size_t> parts;
    for (const char* name : names) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(fs::exists(got / name));  // none was complete
      const std::string part = testfiles::ReadBytes(got / (std::string(name) + ".part"));
      if (part.empty()) continue;
      parts[name] = part.size();
      EXPECT_LT(part.size(), data.size());
      EXPECT_TRUE(data.compare(0, part.size(), part) == 0);
    }
    EXPECT_EQ(parts.size(), connections);
    EXPECT_NE(testfiles::ReadBytes(log).find("cancelled"), std::string::npos);

    // The same run again, from a server at full speed whose copies differ in their first bytes:
    // a file that goes on from its part still begins as the part did.
    ftptest::RealFtpServer again(ftptest::RealFtpServer::Kind::Vsftpd);
    ASSERT_TRUE(again.Start(why)) << why;
    std::string changed = data;
    changed.replace(0, kChangedHead, kChangedHead, 'X');
    const fs::path remote2 = fs::path(again.local_root()) / "site";
    fs::create_directories(remote2);
    for (const char* name : names) testfiles::WriteBytes(remote2 / name, changed);
    ftptest::GiveToTestUser(remote2);
    std::ofstream(dir / "KORVEL.INI")
        << "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=127.0.0.1\nPORT=" << again.port()
        << "\nTIMEOUT=20\nUID=" << ftptest::kLocalUser
        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
    EXPECT_EQ(testproc::Run(spawn), 0) << testfiles::ReadBytes(log);
    for (const char* name : names) {
      SCOPED_TRACE(name);
      const std::string file = testfiles::ReadBytes(got / name);
      const auto part = parts.find(name);
      const std::string expected =
          part == parts.end() ? changed
                              : data.substr(0, part->second) + changed.substr(part->second);
      EXPECT_TRUE(file == expected) << file.size() << " bytes";
      EXPECT_FALSE(fs::exists(got / (std::string(name) + ".part")));
    }
    EXPECT_TRUE(HiddenFiles(got).empty());
    again.Stop();
  }
  server.Stop();
}

}  // namespace
