// The real korvel program where there is no display (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM unset), as over ssh or from cron: --help and --version print on standard
// output and exit 0, a line it cannot read exits 2, a receive and a send against vsftpd on
// 127.0.0.1 exit 0 with nothing at all on standard error (no toolkit or sound-library line), and
// a folder that would have stayed open in a window is an exit 1 with a message. --no-window runs
// the same way where a display is available.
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

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// korvel with `args` in `dir` (its config folder too); `display` false takes the display
// variables out of its environment, true gives it the offscreen platform.
Outcome RunIn(const fs::path& dir, const std::vector<std::string>& args, bool display) {
  testproc::Spawn spawn;
  if (!display)
    spawn.argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
  spawn.argv.push_back(ftptest::KorvelProgram());
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  spawn.env = {"XDG_CONFIG_HOME=" + dir.string(), "HOME=" + dir.string()};
  if (display) spawn.env.push_back("QT_QPA_PLATFORM=offscreen");
  const fs::path err = dir / "stderr.txt";
  fs::remove(err);  // each run's own
  spawn.log_path = err.string();
  Outcome o;
  o.status = testproc::Run(spawn, "", &o.out);
  o.err = testfiles::ReadBytes(err);
  return o;
}

// What needs no server: nothing is read or written, and no window is ever made.
TEST(KorvelWithoutDisplay, OptionsPrintOrFailWithoutAWindow) {
  const struct {
    std::vector<std::string> args;
    bool display;
    int status;
    const char* out;  // what standard output starts with ("" = nothing)
    const char* err;  // what standard error starts with ("" = nothing)
  } cases[] = {
      {{"--help"}, false, 0, "Usage: korvel ", ""},
      {{"-h"}, false, 0, "Usage: korvel ", ""},
      {{"--help"}, true, 0, "Usage: korvel ", ""},
      {{"-p", "home", "--help"}, false, 0, "Usage: korvel ", ""},
      {{"--version"}, false, 0, "korvel 0.1.0\n", ""},
      {{"-V"}, true, 0, "korvel 0.1.0\n", ""},
      {{"--bogus"}, false, 2, "", "korvel: unknown option --bogus\n"},
      {{"--bogus"}, true, 2, "", "korvel: unknown option --bogus\n"},
      {{"host:/a", "-x"}, false, 2, "", "korvel: unknown option -x\n"},
      {{"--ini"}, false, 2, "", "korvel: option --ini needs a file name\n"},
      {{}, false, 1, "", "korvel: no display to open the window on"},
      {{"-n", "work"}, false, 1, "", "korvel: no display to open the window on"},
      {{"--no-window"}, true, 2, "", "korvel: --no-window needs a transfer to run\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line + (c.display ? "(display)" : "(no display)"));
    const fs::path dir = testdirs::NewDir("no-display-options");
    const Outcome o = RunIn(dir, c.args, c.display);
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
  Outcome Run(std::vector<std::string> args, bool display) {
    args.insert(args.begin(), {"-i", ini_.string()});
    return RunIn(dir_, args, display);
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path dir_, ini_, remote_;
  std::string data_;
};

// Without a display, and with one under --no-window: the same runs, the same results.
TEST_F(KorvelWithoutDisplayServer, ReceiveAndSendExitZeroWithNothingOnStandardError) {
  for (const bool display : {false, true}) {
    SCOPED_TRACE(display ? "--no-window on a display" : "no display");
    const std::string tag = display ? "w" : "n";
    std::vector<std::string> extra;
    if (display) extra = {"--no-window"};
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.end(), extra.begin(), extra.end());
      return args;
    };
    const fs::path got = dir_ / ("got-" + tag + ".bin");
    Outcome o = Run(with({"srv:data.bin", "local:" + got.string()}), display);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(testfiles::ReadBytes(got), data_);

    const std::string sent = "back-" + tag + ".bin";
    o = Run(with({"local:" + got.string(), "srv:" + sent}), display);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(testfiles::ReadBytes(remote_ / sent), data_);

    // What would have been a message box is on standard error.
    o = Run(with({"srv:no-such.bin", "local:" + (dir_ / "none").string()}), display);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("korvel: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Transfer failed for no-such.bin from 127.0.0.1"), std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "none"));

    // A folder has no window to stay open in: exit 1, and why.
    o = Run(with({"srv:sub"}), display);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("korvel: sub is a folder, and there is no window to show it in."),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("korvel: To receive the folder and everything in it, add -r."),
              std::string::npos)
        << o.err;
  }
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
                          false);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(testfiles::ReadBytes(tree / "a.txt"), "kept");
  EXPECT_EQ(testfiles::ReadBytes(tree / "b.txt"), "beta");
}

}  // namespace
