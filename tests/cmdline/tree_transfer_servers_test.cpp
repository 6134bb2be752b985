// -r transfers against vsftpd on 127.0.0.1: a tree with nested folders, names with blanks and
// non-ASCII bytes, an empty folder and a 0-byte file arrives byte-exact both ways; a target
// that exists follows -exists; a file the server refuses fails the run (exit 1) while the rest
// still arrives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cmdline/command_line.h"
#include "engine/connection/ftp_connection.h"
#include "engine/ftp/control_connection.h"
#include "engine/host.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

const std::string kOdd = "caf\xe9 \xe4\xb8\xad\xe6\x96\x87";  // a Latin-1 byte, then UTF-8

// Every file and folder under `root`, relative, with the file contents ("/" for a folder).
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).native();
    m[rel] = e.is_directory() ? "/" : testfiles::ReadBytes(e.path());
  }
  return m;
}

void MakeTree(const fs::path& root) {
  fs::create_directories(root / "a dir" / "deeper" / "deepest");
  fs::create_directories(root / "empty");
  fs::create_directories(root / kOdd);
  testfiles::WriteBytes(root / "top.txt", "top\r\n");
  testfiles::WriteBytes(root / "zero", "");
  testfiles::WriteBytes(root / "a dir" / "with blank.bin", std::string(70000, '\x01') + "\r\n\n");
  testfiles::WriteBytes(root / "a dir" / "deeper" / "deepest" / "leaf", "leaf");
  testfiles::WriteBytes(root / kOdd / (kOdd + ".txt"), "odd name");
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::all);
  fs::permissions(root, fs::perms::all);
}

class TreeTransferServers : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    ResetProgram();
    ResetCommandLineRetries();
    g_program.profile = SessionProfile{};
    g_program.profile.timeout = 10;
    g_program.profile.passive = 1;
    ActiveSession().caps = RemoteCapabilities{};
    local_ = testdirs::NewDir("tree");
    old_dir_ = fs::current_path();
    fs::current_path(local_);
    g_program.UseIniFile((local_ / "KORVEL.INI").string());
    std::ofstream(g_program.settings.ini_path)
        << "[_config_]\n\n[srv]\nHOST=127.0.0.1\nPORT=" << server_->port()
        << "\nUID=" << ftptest::kLocalUser
        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
    remote_ = server_->local_root();
    plat::script_clear();
    plat::script_clear_seen();
  }
  void TearDown() override {
    if (HasFailure())
      for (int i = 0; i < kLogLines; ++i)
        if (!g_program.log.lines[i].empty())
          std::fprintf(stderr, "log: %s\n", g_program.log.lines[i].c_str());
    if (ActiveSession().conn.ctrl_skt != kNoSocket)
      ActiveSession().conn.ctrl_skt =
          CancelAndCloseSocket(ActiveSession(), ActiveSession().conn.ctrl_skt);
    fs::current_path(old_dir_);
    if (server_) server_->Stop();
  }
  int Run(const std::string& line) { return alone_.Run(line); }
  CommandLineAlone alone_;  // the last run's connection stays for a look at it
  std::unique_ptr<RealFtpServer> server_;
  fs::path local_, remote_, old_dir_;
};

TEST_F(TreeTransferServers, ATreeArrivesByteExactBothWays) {
  MakeTree(remote_ / "site");
  const auto expected = TreeOf(remote_ / "site");
  ASSERT_EQ(expected.size(), 10u);

  EXPECT_EQ(Run("-r srv:site local:" + (local_ / "got").native() + " -P 1"), kRunSucceeded);
  EXPECT_EQ(g_command_line_exit_status, 0);
  EXPECT_EQ(TreeOf(local_ / "got"), expected);
  ASSERT_NE(alone_.connection(), nullptr);
  EXPECT_EQ(alone_.connection()->session().conn.ctrl_skt, kNoSocket);

  // And back, into a new folder on the server, with an ftp:// address.
  fs::permissions(remote_, fs::perms::all);
  EXPECT_EQ(
      Run("-r local:" + (local_ / "got").native() + " ftp://" + ftptest::kLocalUser + ":" +
          ftptest::kLocalPassword + "@127.0.0.1:" + std::to_string(server_->port()) + "/back/copy"),
      kRunSucceeded);
  EXPECT_EQ(TreeOf(remote_ / "back" / "copy"), expected);
  EXPECT_TRUE(plat::script_seen().empty());
}

TEST_F(TreeTransferServers, ExistingTargetsFollowTheExistsOption) {
  MakeTree(remote_ / "site");
  const fs::path got = local_ / "got";
  ASSERT_EQ(Run("-r srv:site local:" + got.native()), kRunSucceeded);
  testfiles::WriteBytes(got / "top.txt", "changed locally");
  testfiles::WriteBytes(got / "a dir" / "deeper" / "deepest" / "leaf", "LEAF");  // same size

  // newer: the file of another size is fetched again, the one of the same size kept.
  ASSERT_EQ(Run("-r srv:site local:" + got.native() + " -exists newer"), kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(got / "top.txt"), "top\r\n");
  EXPECT_EQ(testfiles::ReadBytes(got / "a dir" / "deeper" / "deepest" / "leaf"), "LEAF");

  // rename: each existing file gets a free counter name beside it.
  ASSERT_EQ(Run("-r srv:site local:" + got.native() + " -exists rename"), kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(got / "top000.txt"), "top\r\n");
  EXPECT_EQ(testfiles::ReadBytes(got / "zero.000"), "");

  // resume: a target cut short goes on from where it ends (REST), both ways.
  const fs::path blank = got / "a dir" / "with blank.bin";
  const std::string whole = testfiles::ReadBytes(blank);
  testfiles::WriteBytes(blank, whole.substr(0, 30000));
  ASSERT_EQ(Run("-r srv:site local:" + got.native() + " -exists resume -P 1"), kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(blank), whole);
  bool rest = false;  // only the rest came: the summary of a file that went well is logged
  for (const std::string& l : g_program.log.lines)
    rest = rest || l.find("Received " + std::to_string(whole.size() - 30000) + " bytes") == 0;
  EXPECT_TRUE(rest);
  const fs::path remote_blank = remote_ / "site" / "a dir" / "with blank.bin";
  testfiles::WriteBytes(remote_blank, whole.substr(0, 50000));
  ASSERT_EQ(Run("-r local:" + got.native() + " srv:site -exists resume"), kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(remote_blank), whole);

  // skip: nothing changes.
  testfiles::WriteBytes(got / "top.txt", "mine");
  ASSERT_EQ(Run("-r srv:site local:" + got.native() + " -exists skip"), kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(got / "top.txt"), "mine");
}

TEST_F(TreeTransferServers, AFileTheServerRefusesFailsTheRunButNotTheRest) {
  MakeTree(remote_ / "site");
  fs::permissions(remote_ / "site" / "top.txt", fs::perms::none);
  plat::ScriptedAnswer box;
  box.expect = "MessageBox";
  plat::script_push(box);
  EXPECT_EQ(Run("-r srv:site local:" + (local_ / "got").native()), kRunFailed);
  EXPECT_EQ(g_command_line_exit_status, kExitTreeIncomplete);
  EXPECT_FALSE(fs::exists(local_ / "got" / "top.txt"));
  EXPECT_EQ(testfiles::ReadBytes(local_ / "got" / "a dir" / "deeper" / "deepest" / "leaf"), "leaf");
  bool logged = false;
  for (int i = 0; i < kLogLines; ++i)
    if (g_program.log.lines[i].find("failed ") == 0 &&
        g_program.log.lines[i].find("top.txt") != std::string::npos)
      logged = true;
  EXPECT_TRUE(logged);
}

}  // namespace

namespace {

// Many files over four extra connections, and a server that takes only two connections from
// one address: the queue goes on with what it got and every file still arrives.
class TreeParallelServers : public TreeTransferServers {};

void ManyFiles(const fs::path& root, int folders, int per_folder) {
  for (int d = 0; d < folders; ++d) {
    const fs::path dir = root / ("d " + std::to_string(d));
    fs::create_directories(dir);
    for (int f = 0; f < per_folder; ++f)
      testfiles::WriteBytes(dir / ("f" + std::to_string(f)),
                            std::string(100 + d * 7 + f, static_cast<char>('a' + f % 26)));
  }
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::all);
  fs::permissions(root, fs::perms::all);
}

// Keeps every logged line (the store holds only the last 60), otherwise the installed host.
class LineKeepingHost : public EngineHost {
 public:
  explicit LineKeepingHost(EngineHost& inner) : inner_(inner) {}
  std::vector<std::string> lines;
  int Count(const std::string& part) const {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::optional<std::string> AskText(const TextRequest& r) override { return inner_.AskText(r); }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& r) override { return inner_.ShowMessageBox(r); }
  void OpenProgress(int d, const std::string& s, bool dialog) override {
    inner_.OpenProgress(d, s, dialog);
  }
  void UpdateProgress(const ProgressFigures& f) override { inner_.UpdateProgress(f); }
  void CloseProgress() override { inner_.CloseProgress(); }
  void BeginProgressRun() override { inner_.BeginProgressRun(); }
  void EndProgressRun() override { inner_.EndProgressRun(); }
  void PlayCue(SoundCue c) override { inner_.PlayCue(c); }
  void ShowTransferMode(char m) override { inner_.ShowTransferMode(m); }
  void SetTitle(const std::string& t) override { inner_.SetTitle(t); }
  void ShowRemoteCapabilities(const RemoteCapabilities& c) override {
    inner_.ShowRemoteCapabilities(c);
  }
  void LoggedOn() override { inner_.LoggedOn(); }
  bool ShowRemoteFolder() override { return inner_.ShowRemoteFolder(); }
  void StayOpen() override { inner_.StayOpen(); }
  void ShowStatusLine(StatusLine w, std::string_view t, bool f) override {
    inner_.ShowStatusLine(w, t, f);
  }
  void AppendLogWindowLine(std::string_view t, bool f) override {
    lines.emplace_back(t);
    inner_.AppendLogWindowLine(t, f);
  }
  void MarkLogWindowLastLine() override { inner_.MarkLogWindowLastLine(); }
  void WaitEvents(int ms) override { inner_.WaitEvents(ms); }

 private:
  EngineHost& inner_;
};

TEST_F(TreeParallelServers, FourConnectionsMoveEveryFileAndAServerLimitMakesThemFewer) {
  ManyFiles(remote_ / "many", 5, 12);
  const auto expected = TreeOf(remote_ / "many");
  EXPECT_EQ(Run("-r srv:many local:" + (local_ / "p4").native() + " -P 4"), kRunSucceeded);
  EXPECT_EQ(TreeOf(local_ / "p4"), expected);

  // The send form over four connections too.
  EXPECT_EQ(Run("-r local:" + (local_ / "p4").native() + " srv:up4 -P 4"), kRunSucceeded);
  EXPECT_EQ(TreeOf(remote_ / "up4"), expected);

  // vsftpd now takes two connections from 127.0.0.1: the logged-on one and one extra.
  server_->Stop();
  server_->set_max_per_ip(2);
  std::string why;
  ASSERT_TRUE(server_->Start(why)) << why;
  remote_ = server_->local_root();  // a new server root: the same tree again
  ManyFiles(remote_ / "many", 5, 12);
  std::ofstream(g_program.settings.ini_path)
      << "[_config_]\n\n[srv]\nHOST=127.0.0.1\nPORT=" << server_->port()
      << "\nUID=" << ftptest::kLocalUser
      << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
  EngineHost* previous = g_program.host;
  LineKeepingHost keeping(ProgramHost());
  g_program.host = &keeping;
  EXPECT_EQ(Run("-r srv:many local:" + (local_ / "limited").native() + " -P 4"), kRunSucceeded);
  g_program.host = previous;
  EXPECT_EQ(TreeOf(local_ / "limited"), expected);
  EXPECT_EQ(keeping.Count("queue: the server refused connection 2 (421"), 1);
  EXPECT_EQ(keeping.Count("going on with 1"), 1);
  EXPECT_EQ(keeping.Count("queue: logging on connection"), 2);  // no third try
  // Every file went over the one extra connection: its summary line came back to the log (the
  // commands and replies of a file that went well are left out).
  EXPECT_EQ(keeping.Count(", transfer succeeded"), 60 + 6);  // and the tree's 6 listings
  EXPECT_EQ(keeping.Count("226 Transfer complete."), 0);
}

// pure-ftpd offers MLST: the tree is read with MLSD (names whole), and arrives the same.
TEST_F(TreeTransferServers, ATreeListedWithMlsdArrivesByteExact) {
  server_->Stop();
  server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::PureFtpd);
  std::string why;
  if (!server_->Available(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(server_->Start(why)) << why;
  std::ofstream(g_program.settings.ini_path)
      << "[_config_]\n\n[srv]\nHOST=127.0.0.1\nPORT=" << server_->port()
      << "\nUID=" << ftptest::kLocalUser
      << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
  remote_ = server_->local_root();
  MakeTree(remote_ / "site");
  const auto expected = TreeOf(remote_ / "site");
  EngineHost* previous = g_program.host;
  LineKeepingHost keeping(ProgramHost());
  g_program.host = &keeping;
  EXPECT_EQ(Run("-r srv:site local:" + (local_ / "got").native() + " -P 2"), kRunSucceeded);
  g_program.host = previous;
  EXPECT_EQ(g_command_line_exit_status, 0);
  EXPECT_EQ(TreeOf(local_ / "got"), expected);
  EXPECT_GE(keeping.Count("MLSD"), 1);
  EXPECT_EQ(keeping.Count("LIST"), 0);
}

}  // namespace
