// The real korvel program where there is no display (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM unset, or a DISPLAY whose server is gone), as over ssh or from cron: --help and
// --version print on standard output and exit 0, a line it cannot read exits 2, a receive and a
// send against vsftpd on 127.0.0.1 exit 0 with nothing at all on standard error (no toolkit or
// sound-library line), and a folder that would have stayed open in a window is an exit 1 with a
// message. --no-window runs the same way where a display is available.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/session/session_profile.h"
#include "support/child_process.h"
#include "support/korvel_run.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/test_pki.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;
using ftptest::TlsOptions;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Where korvel runs: no display variable at all; a DISPLAY left behind (its socket gone); a
// display (the offscreen platform).
enum class Screen { kNone, kGone, kOffscreen };

// korvel with `args` in `dir` (its config folder too), on `screen`.
Outcome RunIn(const fs::path& dir, const std::vector<std::string>& args, Screen screen) {
  testproc::Spawn spawn;
  // A run that waits for someone (a window, a box) is ended and fails the test.
  spawn.argv = {"timeout", "-s", "KILL", "60"};
  if (screen != Screen::kOffscreen)
    spawn.argv.insert(spawn.argv.end(), {"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"});
  if (screen == Screen::kNone) spawn.argv.insert(spawn.argv.end(), {"-u", "DISPLAY"});
  spawn.argv.push_back(ftptest::KorvelProgram());
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  spawn.env = {"XDG_CONFIG_HOME=" + dir.string(), "HOME=" + dir.string()};
  if (screen == Screen::kOffscreen) spawn.env.push_back("QT_QPA_PLATFORM=offscreen");
  if (screen == Screen::kGone)
    spawn.env.push_back("DISPLAY=" + (dir / "no-x-server").string() + ":0");
  const fs::path err = dir / "stderr.txt";
  fs::remove(err);  // each run's own
  spawn.log_path = err.string();
  Outcome o;
  o.status = testproc::Run(spawn, "", &o.out);
  o.err = testfiles::ReadBytes(err);
  return o;
}

const char* ScreenName(Screen s) {
  return s == Screen::kNone ? "no display" : s == Screen::kGone ? "display gone" : "offscreen";
}

// What needs no server: nothing is read or written, and no window is ever made.
TEST(KorvelWithoutDisplay, OptionsPrintOrFailWithoutAWindow) {
  const struct {
    std::vector<std::string> args;
    Screen screen;
    int status;
    const char* out;  // what standard output starts with ("" = nothing)
    const char* err;  // what standard error starts with ("" = nothing)
  } cases[] = {
      {{"--help"}, Screen::kNone, 0, "Usage: korvel ", ""},
      {{"-h"}, Screen::kNone, 0, "Usage: korvel ", ""},
      {{"--help"}, Screen::kOffscreen, 0, "Usage: korvel ", ""},
      {{"-p", "home", "--help"}, Screen::kNone, 0, "Usage: korvel ", ""},
      {{"--version"}, Screen::kNone, 0, "korvel 0.1.0\n", ""},
      {{"-V"}, Screen::kOffscreen, 0, "korvel 0.1.0\n", ""},
      {{"--bogus"}, Screen::kNone, 2, "", "korvel: unknown option --bogus\n"},
      {{"--bogus"}, Screen::kOffscreen, 2, "", "korvel: unknown option --bogus\n"},
      {{"host:/a", "-x"}, Screen::kNone, 2, "", "korvel: unknown option -x\n"},
      {{"--ini"}, Screen::kNone, 2, "", "korvel: option --ini needs a file name\n"},
      {{}, Screen::kNone, 1, "", "korvel: no display to open the window on"},
      {{"-n", "work"}, Screen::kNone, 1, "", "korvel: no display to open the window on"},
      {{"--help"}, Screen::kGone, 0, "Usage: korvel ", ""},
      {{}, Screen::kGone, 1, "", "korvel: no display to open the window on (the display "},
      {{"--no-window"}, Screen::kOffscreen, 2, "", "korvel: --no-window needs a transfer to run\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line + ScreenName(c.screen));
    const fs::path dir = testdirs::NewDir("no-display-options");
    const Outcome o = RunIn(dir, c.args, c.screen);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(std::string_view(c.out).empty() ? o.out.empty() : o.out.starts_with(c.out))
        << o.out;
    EXPECT_TRUE(std::string_view(c.err).empty() ? o.err.empty() : o.err.starts_with(c.err))
        << o.err;
    // Not even a first start's settings file.
    EXPECT_FALSE(fs::exists(dir / "KORVEL.INI"));
    EXPECT_FALSE(fs::exists(dir / "korvel"));
  }
}

class KorvelWithoutDisplayServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    dir_ = testdirs::NewDir("no-display");
    ini_ = dir_ / "KORVEL.INI";
    std::ofstream(ini_) << "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=127.0.0.1\nPORT="
                        << server_->port() << "\nTIMEOUT=10\nUID=" << ftptest::kLocalUser
                        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword)
                        << "\n";
    remote_ = server_->local_root();
    data_.resize(200000);
    std::mt19937 rng(24);
    for (char& c : data_) c = static_cast<char>(rng());
    testfiles::WriteBytes(remote_ / "data.bin", data_);
    fs::permissions(remote_ / "data.bin", fs::perms::all);
    fs::create_directories(remote_ / "sub");
    fs::permissions(remote_ / "sub", fs::perms::all);
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }
  Outcome Run(std::vector<std::string> args, Screen screen) {
    args.insert(args.begin(), {"-i", ini_.string()});
    return RunIn(dir_, args, screen);
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path dir_, ini_, remote_;
  std::string data_;
};

// Without a display, with one that is gone, and with one under --no-window: the same runs, the
// same results.
TEST_F(KorvelWithoutDisplayServer, ReceiveAndSendExitZeroWithNothingOnStandardError) {
  for (const Screen screen : {Screen::kNone, Screen::kGone, Screen::kOffscreen}) {
    SCOPED_TRACE(ScreenName(screen));
    const std::string tag = std::to_string(static_cast<int>(screen));
    std::vector<std::string> extra;
    if (screen == Screen::kOffscreen) extra = {"--no-window"};
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.end(), extra.begin(), extra.end());
      return args;
    };
    const fs::path got = dir_ / ("got-" + tag + ".bin");
    Outcome o = Run(with({"srv:data.bin", "local:" + got.string()}), screen);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(testfiles::ReadBytes(got), data_);

    const std::string sent = "back-" + tag + ".bin";
    o = Run(with({"local:" + got.string(), "srv:" + sent}), screen);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(testfiles::ReadBytes(remote_ / sent), data_);

    // What would have been a message box is on standard error.
    o = Run(with({"srv:no-such.bin", "local:" + (dir_ / "none").string()}), screen);
    EXPECT_EQ(o.status, 6);
    EXPECT_NE(o.err.find("korvel: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Transfer failed for no-such.bin from 127.0.0.1"), std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "none"));

    // A folder has no window to stay open in: exit 1, and why.
    o = Run(with({"srv:sub"}), screen);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("korvel: sub is a folder, and there is no window to show it in."),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("korvel: To receive the folder and everything in it, add -r."),
              std::string::npos)
        << o.err;
  }
}

// With a display the run keeps its window (minimised) and its cue; on a machine without a sound
// device the cue is silent, and nothing of the sound library reaches standard error.
TEST_F(KorvelWithoutDisplayServer, WithADisplayAMissingSoundDeviceIsSilent) {
  const fs::path got = dir_ / "got.bin";
  const Outcome o = Run({"srv:data.bin", "local:" + got.string()}, Screen::kOffscreen);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(testfiles::ReadBytes(got), data_);
  EXPECT_EQ(o.err.find("ALSA"), std::string::npos) << o.err;
  EXPECT_EQ(o.err, "");
}

// A box of the start (a settings file that is not there) goes to standard error too, and the
// run goes on with the usual file, as with a window.
TEST_F(KorvelWithoutDisplayServer, AStartBoxIsALineOnStandardError) {
  const fs::path got = dir_ / "got.bin";
  const std::string url = "ftp://" + std::string(ftptest::kLocalUser) + ":" +
                          ftptest::kLocalPassword +
                          "@127.0.0.1:" + std::to_string(server_->port()) + "/data.bin";
  const Outcome o =
      RunIn(dir_, {"--ini", (dir_ / "no-such.ini").string(), url, "local:" + got.string()},
            Screen::kNone);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(
      o.err.starts_with("korvel: Failed to locate " + (dir_ / "no-such.ini").string() + ", using "))
      << o.err;
  EXPECT_EQ(testfiles::ReadBytes(got), data_);
}

// The long forms anywhere on the line, without a display: a tree with one connection, its
// existing file skipped.
TEST_F(KorvelWithoutDisplayServer, LongFormsRunATree) {
  testfiles::WriteBytes(remote_ / "sub" / "a.txt", "alpha");
  testfiles::WriteBytes(remote_ / "sub" / "b.txt", "beta");
  fs::permissions(remote_ / "sub" / "a.txt", fs::perms::all);
  fs::permissions(remote_ / "sub" / "b.txt", fs::perms::all);
  const fs::path tree = dir_ / "tree";
  fs::create_directories(tree);
  testfiles::WriteBytes(tree / "a.txt", "kept");
  const Outcome o = RunIn(dir_,
                          {"--parallel", "1", "srv:sub", "--exists=skip", "local:" + tree.string(),
                           "--recursive", "--ini", ini_.string()},
                          Screen::kNone);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(testfiles::ReadBytes(tree / "a.txt"), "kept");
  EXPECT_EQ(testfiles::ReadBytes(tree / "b.txt"), "beta");
}

// What a failed run exits with, without a display, so a script can tell the failures apart:
// each row one failure against vsftpd (a second one speaking TLS with a certificate nobody
// trusts for the certificate's row), with the reason on standard error.
TEST_F(KorvelWithoutDisplayServer, EachKindOfFailureHasItsOwnExitStatus) {
  std::string why;
  const testpki::Pki* pki = testpki::TestPki(&why);
  ASSERT_NE(pki, nullptr) << why;
  RealFtpServer tls_server(RealFtpServer::Kind::Vsftpd);
  TlsOptions tls;
  tls.mode = TlsOptions::Mode::Explicit;
  tls.cert = testpki::Cert::SelfSigned;
  tls_server.set_tls(tls);
  ASSERT_TRUE(tls_server.Start(why)) << why;
  // A tree where the server refuses one file (no permission) and gives the others.
  fs::create_directories(remote_ / "tree" / "deeper");
  for (const char* name : {"a.txt", "refused.txt", "deeper/c.txt"}) {
    testfiles::WriteBytes(remote_ / "tree" / name, name);
    fs::permissions(remote_ / "tree" / name, fs::perms::all);
  }
  fs::permissions(remote_ / "tree" / "deeper", fs::perms::all);
  fs::permissions(remote_ / "tree", fs::perms::all);
  fs::permissions(remote_ / "tree" / "refused.txt", fs::perms::none);

  const std::string port = std::to_string(server_->port());
  const std::string user = ftptest::kLocalUser, password = ftptest::kLocalPassword;
  const fs::path got = dir_ / "got.bin";
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // what standard error holds
  } rows[] = {
      {"success", {"srv:data.bin", "local:" + got.string()}, 0, ""},
      {"an unreadable line", {"srv:data.bin", "-P", "0", "-r"}, 2, "-P needs a number"},
      {"a wrong password",
       {"ftp://" + user + ":wrong@127.0.0.1:" + port + "/data.bin", "local:" + got.string()},
       3,
       "Connect failed to 127.0.0.1"},
      {"a closed port",
       {"ftp://127.0.0.1:1/data.bin", "local:" + got.string()},
       4,
       "Connect failed to 127.0.0.1"},
      {"an untrusted certificate",
       {"ftpes://" + user + ":" + password + "@127.0.0.1:" + std::to_string(tls_server.port()) +
            "/data.bin",
        "local:" + got.string()},
       5,
       pki->self_signed.sha256},
      {"a missing remote file",
       {"srv:no-such.bin", "local:" + got.string()},
       6,
       "Transfer failed for no-such.bin from 127.0.0.1"},
      {"a refused remote file",
       {"srv:tree/refused.txt", "local:" + got.string()},
       6,
       "Transfer failed for tree/refused.txt"},
      {"a local folder that is not there",
       {"srv:data.bin", "local:" + (dir_ / "none" / "got.bin").string()},
       7,
       "cannot create " + (dir_ / "none" / "got.bin").string() + ": No such file or directory"},
      {"a local folder below a file",
       {"srv:data.bin", "local:" + (ini_ / "got.bin").string()},
       7,
       "cannot create " + (ini_ / "got.bin").string() + ": Not a directory"},
      {"a local file to send that is not there",
       {"local:" + (dir_ / "missing.bin").string(), "srv:up.bin"},
       7,
       "cannot open " + (dir_ / "missing.bin").string()},
      {"a tree with one refused file",
       {"-r", "srv:tree", "local:" + (dir_ / "tree").string(), "-P", "1"},
       9,
       "Transfer failed for some files of tree"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove(got);
    const Outcome o = Run(r.args, Screen::kNone);
    EXPECT_EQ(o.status, r.status) << o.err;
    EXPECT_NE(o.err.find(r.err), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(password), std::string::npos) << o.err;
    EXPECT_EQ(fs::exists(got), r.status == 0);
  }
  // The rest of the tree came.
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "tree" / "a.txt"), "a.txt");
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "tree" / "deeper" / "c.txt"), "deeper/c.txt");
  EXPECT_FALSE(fs::exists(dir_ / "tree" / "refused.txt"));
  EXPECT_FALSE(fs::exists(remote_ / "up.bin"));
  tls_server.Stop();
}

}  // namespace
