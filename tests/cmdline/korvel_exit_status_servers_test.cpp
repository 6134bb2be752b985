// The real korvel program in command-line mode, started as a calling script would start it,
// against vsftpd on 127.0.0.1: the exit status says whether the transfer worked, and the received
// file is byte-exact. The profile in a private KORVEL.INI names the server and its port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/session/session_profile.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

extern char** environ;

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

class KorvelExitStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    dir_ = testdirs::NewDir("exit");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "KORVEL.INI")
        << "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=127.0.0.1\nPORT=" << server_->port()
        << "\nTIMEOUT=10\nUID=" << ftptest::kLocalUser
        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
    remote_ = server_->local_root();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (server_) server_->Stop();
  }

  // Runs korvel with these arguments in the test folder, offscreen, without a shell; returns
  // its exit status (-1 when it did not end normally, or had not ended after a minute: then it
  // is killed). Its standard error goes to stderr.txt in the test folder.
  // `as_nobody`: started through setpriv as the unprivileged account "nobody", for the checks
  // root would pass (a folder nobody may write to).
  // `env`: variables set for this run only (an empty value unsets one).
  int RunKorvel(const std::vector<std::string>& args, bool as_nobody = false,
                const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [name, value] : env) {
      const char* old_value = std::getenv(name.c_str());
      saved.emplace_back(name, old_value ? std::optional<std::string>(old_value) : std::nullopt);
      value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    }
    const int status = Spawn(args, as_nobody);
    for (const auto& [name, value] : saved)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    return status;
  }
  int Spawn(const std::vector<std::string>& args, bool as_nobody) {
    std::string exe = std::string(KORVEL_BINARY_DIR) + "/bin/korvel";
    const fs::path ini = as_nobody ? dir_ / "nobody" / "KORVEL.INI" : dir_ / "KORVEL.INI";
    std::vector<std::string> words = {exe, "-i", ini.string()};
    if (as_nobody) {
      words.insert(words.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                   "--clear-groups", "--"});
      exe = words.front();
    }
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const fs::path old = fs::current_path();
    fs::current_path(dir_);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    fs::current_path(old);
    if (rc != 0) return -1;
    int status = 0;
    for (int waited_ms = 0; waitpid(pid, &status, WNOHANG) == 0; waited_ms += kWaitSliceMs) {
      if (waited_ms >= kRunLimitMs) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      usleep(kWaitSliceMs * 1000);
    }
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  std::string Stderr() const { return testfiles::ReadBytes(dir_ / "stderr.txt"); }

  static constexpr int kWaitSliceMs = 20;
  static constexpr int kRunLimitMs = 60000;

  std::unique_ptr<RealFtpServer> server_;
  fs::path dir_, remote_;
};

TEST_F(KorvelExitStatus, SuccessExitsZeroAndAMissingFileExitsSix) {
  std::string data(300000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) % 251);
  std::ofstream(remote_ / "data.bin", std::ios::binary) << data;
  fs::permissions(remote_ / "data.bin", fs::perms::all);

  const fs::path got = dir_ / "got.bin";
  EXPECT_EQ(RunKorvel({"srv:data.bin", "local:" + got.string()}), 0);
  EXPECT_EQ(testfiles::ReadBytes(got), data);

  // A file the server does not have: the run fails, and says so to the calling script.
  EXPECT_EQ(RunKorvel({"srv:no-such-file.bin", "local:" + (dir_ / "none.bin").string()}), 6);

  // Sending works the same way.
  EXPECT_EQ(RunKorvel({"local:" + got.string(), "srv:back.bin"}), 0);
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "back.bin"), data);
}

// A file-size limit makes the receive fail with a write error instead of killing the program
// (SIGXFSZ, exit 153): the run exits 7 (a local file error), the old local file is kept and the
// data that fitted stays beside it as NAME.part.
TEST_F(KorvelExitStatus, AFileSizeLimitIsAFailedReceiveNotAKill) {
  std::string data(600000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) % 253);
  std::ofstream(remote_ / "big.bin", std::ios::binary) << data;
  fs::permissions(remote_ / "big.bin", fs::perms::all);
  const fs::path got = dir_ / "got.bin";
  testfiles::WriteBytes(got, "the old local copy");

  // The limit is inherited by the program; this test process writes nothing while it holds.
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 100 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int status = RunKorvel({"srv:big.bin", "local:" + got.string()});
  setrlimit(RLIMIT_FSIZE, &old_limit);

  EXPECT_EQ(status, 7);
  EXPECT_EQ(testfiles::ReadBytes(got), "the old local copy");
  const std::string part = testfiles::ReadBytes(got.string() + ".part");
  EXPECT_LE(part.size(), 100u * 1024u);
  EXPECT_EQ(data.compare(0, part.size(), part), 0);
}

// A single receive of a folder has no screen to stay open on here: the program says so and
// exits 1 instead of waiting for ever with a window nobody can see.
TEST_F(KorvelExitStatus, AFolderWithoutAScreenExitsOneWithAMessage) {
  fs::create_directories(remote_ / "sub");
  fs::permissions(remote_ / "sub", fs::perms::all);
  EXPECT_EQ(RunKorvel({"srv:sub"}), 1);
  EXPECT_NE(Stderr().find("sub is a folder, and there is no window to show it in."),
            std::string::npos)
      << Stderr();
  EXPECT_FALSE(fs::exists(dir_ / "sub"));
}

// A host given by URL with no password of its own logs on with its login in ~/.netrc (or the
// file NETRC names), as curl and lftp do; a .netrc that others may read is not used, and
// standard error says so.
TEST_F(KorvelExitStatus, NetrcGivesTheLoginOfAHostWithoutOne) {
  std::ofstream(remote_ / "here.txt", std::ios::binary) << "by netrc";
  fs::permissions(remote_ / "here.txt", fs::perms::all);
  const std::string url = "127.0.0.1:" + std::to_string(server_->port()) + "/here.txt";
  const std::string entry = "machine 127.0.0.1\n  login " + std::string(ftptest::kLocalUser) +
                            "\n  password \"" + ftptest::kLocalPassword + "\"\n";
  const fs::path home = dir_ / "home", other = dir_ / "other.netrc";
  fs::create_directories(home);
  struct Row {
    const char* what;
    const char* netrc;  // what ~/.netrc holds; nullptr: no such file
    unsigned mode;
    bool netrc_env;  // NETRC names other.netrc (which holds the entry)
    std::string address;
    int status;
    const char* stderr_has;
  } rows[] = {
      {"the entry in ~/.netrc", "entry", 0600, false, "ftp://" + url, 0, ""},
      {"the password for the URL's user", "entry", 0600, false,
       "ftp://" + std::string(ftptest::kLocalUser) + "@" + url, 0, ""},
      {"NETRC names the file", nullptr, 0, true, "ftp://" + url, 0, ""},
      {"a default entry", "default", 0600, false, "ftp://" + url, 0, ""},
      {"no .netrc: anonymous, refused", nullptr, 0, false, "ftp://" + url, 1, "Connect failed"},
      {"another machine's entry", "other", 0600, false, "ftp://" + url, 1, "Connect failed"},
      {"a .netrc others may read", "entry", 0644, false, "ftp://" + url, 1,
       "not using {HOME}/.netrc: group or others may read or write it"},
      {"a .netrc the group may read", "entry", 0640, false, "ftp://" + url, 1,
       "not using {HOME}/.netrc: group or others may read or write it"},
      {"NETRC names a file that is not there", nullptr, 0, true, "ftp://" + url, 1,
       "cannot read {OTHER}: No such file or directory"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove(home / ".netrc");
    fs::remove(other);
    fs::remove(dir_ / "got.txt");
    const auto write = [&](const fs::path& p, const std::string& kind, unsigned mode) {
      std::ofstream out(p);
      if (kind == "entry") out << "machine elsewhere login x password y\n" << entry;
      if (kind == "default")
        out << "default login " << ftptest::kLocalUser << " password " << ftptest::kLocalPassword
            << "\n";
      if (kind == "other")
        out << "machine 127.0.0.2 login " << ftptest::kLocalUser << " password "
            << ftptest::kLocalPassword << "\n";
      out.close();
      ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    };
    if (r.netrc) write(home / ".netrc", r.netrc, r.mode);
    if (r.netrc_env && std::string(r.what).find("not there") == std::string::npos)
      write(other, "entry", 0600);
    const int status =
        RunKorvel({r.address, "local:" + (dir_ / "got.txt").string()}, false,
                  {{"HOME", home.string()}, {"NETRC", r.netrc_env ? other.string() : ""}});
    EXPECT_EQ(status, r.status) << Stderr();
    if (r.status == 0) EXPECT_EQ(testfiles::ReadBytes(dir_ / "got.txt"), "by netrc");
    std::string expected = r.stderr_has;
    if (const std::size_t at = expected.find("{HOME}"); at != std::string::npos)
      expected.replace(at, 6, home.string());
    if (const std::size_t at = expected.find("{OTHER}"); at != std::string::npos)
      expected.replace(at, 7, other.string());
    EXPECT_NE(Stderr().find(expected), std::string::npos) << Stderr();
    EXPECT_EQ(Stderr().find(ftptest::kLocalPassword), std::string::npos) << Stderr();
  }
}

// A local file that cannot be made or read is reported in this system's own words, naming the
// file, never with the server's last reply ("200 Switching to Binary mode.") or a bare errno.
TEST_F(KorvelExitStatus, LocalFailuresAreReportedInTheirOwnWords) {
  std::ofstream(remote_ / "here.txt", std::ios::binary) << "remote data";
  fs::permissions(remote_ / "here.txt", fs::perms::all);
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const bool root = ::geteuid() == 0;
  if (root) {
    // The run as "nobody" passes through the folders above and has a settings file of its own
    // (one of another user's is not used).
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(dir_ / "nobody");
    fs::copy_file(dir_ / "KORVEL.INI", dir_ / "nobody" / "KORVEL.INI");
    for (const fs::path& p : {dir_ / "nobody", dir_ / "nobody" / "KORVEL.INI"})
      ASSERT_EQ(::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << p;
  }
  struct Row {
    const char* what;
    std::vector<std::string> args;
    bool as_nobody;
    std::string expected;  // what standard error says
  } rows[] = {
      {"receive into a folder that does not exist",
       {"srv:here.txt", "local:" + (dir_ / "none" / "got.txt").string()},
       false,
       "cannot create " + (dir_ / "none" / "got.txt").string() + ": No such file or directory"},
      {"receive into a folder nobody may write to",
       {"srv:here.txt", "local:" + (locked / "got.txt").string()},
       root,
       "cannot create " + (locked / "got.txt").string() + ": Permission denied"},
      {"receive below a file",
       {"srv:here.txt", "local:" + (dir_ / "KORVEL.INI" / "got.txt").string()},
       false,
       "cannot create " + (dir_ / "KORVEL.INI" / "got.txt").string() + ": Not a directory"},
      {"send of a file that does not exist",
       {"local:" + (dir_ / "missing.txt").string(), "srv:up.txt"},
       false,
       "cannot open " + (dir_ / "missing.txt").string() + ": No such file or directory"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(RunKorvel(r.args, r.as_nobody), 7);
    const std::string err = Stderr();
    EXPECT_NE(err.find(r.expected), std::string::npos) << err;
    EXPECT_EQ(err.find("Switching"), std::string::npos) << err;
    EXPECT_EQ(err.find("(2)"), std::string::npos) << err;
    EXPECT_EQ(err.find("(13)"), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(remote_ / "up.txt"));
}

}  // namespace
