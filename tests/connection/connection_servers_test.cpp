// FTP behind the seam against real vsftpd and pure-ftpd on 127.0.0.1: every call of the remote
// file system, run on a connection's thread, and a cancel in the middle of a transfer that
// leaves the connection working.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "connection/front_end_for_tests.h"
#include "engine/program.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace ftptest {
namespace {

bool Listed(const std::vector<ListEntry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const ListEntry& e) {
    return e.text == name || e.text.rfind(name + " ", 0) == 0 || e.text.rfind(name + "\t", 0) == 0;
  });
}

// Fixture that runs each test once per server kind. SetUp leaves the server stopped, so that a
// test can still set a rate limit before it calls Start; connection_ stays null until then, and
// Run needs it.
class ConnectionServers : public ProgramTest,
                          public ::testing::WithParamInterface<RealFtpServer::Kind> {
 protected:
  // A server that is not available skips the test here. GoogleTest then leaves out the test body
  // but still calls TearDown, which has to cope with a fixture that is only partly set up.
  void SetUp() override {
    ProgramTest::SetUp();
    g_program.host = &host_;
    server_ = std::make_unique<RealFtpServer>(GetParam());
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    dir_ = testdirs::NewDir("connection-servers");
    fs::create_directories(dir_);
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.settings.bell = 0;
    g_program.profile.name = "test";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.user = kLocalUser;
    g_program.profile.password = kLocalPassword;
    g_program.profile.passive = 1;
    g_program.profile.timeout = 20;
  }
  // The port is known only once the server runs, so it goes into the profile after the server's
  // Start and before Connect.
  void Start() {
    std::string why;
    ASSERT_TRUE(server_->Start(why)) << why;
    g_program.profile.port = server_->port();
    connection_ = front_.Connect(host_);
  }
  // The order matters: the connection ends first, then what it left in the front end's queue runs
  // while host_ and the other members still exist. Only after that do the server and the global
  // host pointer go.
  void TearDown() override {
    connection_.reset();
    front_.queue.RunPending();
    server_.reset();
    g_program.host = nullptr;
    ProgramTest::TearDown();
  }
  // Runs one piece of work on the connection and hands back its Result. The tests' lambdas capture
  // locals by reference and the tests read them right after this returns.
  Result Run(std::function<Result(RemoteFileSystem&)> work) {
    return front_.RunNow(*connection_, std::move(work));
  }
  std::string Log() const {
    std::string all;
    for (const std::string& l : host_.log_window) all += l + "\n";
    return all + server_->log_text();
  }

  // Members are destroyed in reverse order, so host_ and front_, declared ahead of connection_,
  // outlive it.
  ScriptedHost host_;
  FrontEndForTests front_;
  std::unique_ptr<RealFtpServer> server_;
  std::unique_ptr<Connection> connection_;
  fs::path dir_;
};

// One session walked from Open to Close, where the steps build on each other: the file sent is
// later listed, received, renamed and deleted, and the folder made at the start is removed near
// the end.
TEST_P(ConnectionServers, EveryCallOfTheSeam) {
  Start();
  const std::string root = server_->local_root();
  const fs::path up = dir_ / "up.txt";
  testfiles::WriteBytes(up, "line one\nline two\n");
  const std::string down = (dir_ / "down.txt").string();

  ASSERT_TRUE(Run([](RemoteFileSystem& f) { return f.Open(); }).ok()) << Log();
  std::string home;
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) {
                auto pwd = f.CurrentDir();
                home = pwd.value;
                return std::move(pwd.result);
              }).ok());
  EXPECT_FALSE(home.empty());

  EXPECT_TRUE(Run([](RemoteFileSystem& f) { return f.MakeDir("korvel seam"); }).ok()) << Log();
  EXPECT_TRUE(fs::is_directory(root + "/korvel seam"));
  // Only the reply's class is checked: 550 / 100 gives 5, as does any other permanent refusal, so
  // the servers may differ in the exact code.
  const Result again = Run([](RemoteFileSystem& f) { return f.MakeDir("korvel seam"); });
  EXPECT_EQ(again.kind(), ResultKind::kServerReply);
  EXPECT_EQ(again.reply_code() / 100, 5);

  std::string inside;
  // Going in and back out happens in one piece of work. The session must end up in its starting
  // folder again, because the later listing is compared with home and the later names are relative
  // to it.
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) {
                Result r = f.ChangeDir("korvel seam");
                if (!r) return r;
                auto pwd = f.CurrentDir();
                inside = pwd.value;
                return f.ChangeDir("..");
              }).ok())
      << Log();
  EXPECT_NE(inside.find("korvel seam"), std::string::npos) << inside;
  EXPECT_EQ(Run([](RemoteFileSystem& f) { return f.ChangeDir("no such folder"); }).kind(),
            ResultKind::kServerReply);

  // Type 'I' moves the bytes unchanged, which lets the checks compare whole files, line ends
  // included.
  TransferOptions binary;
  binary.mode = 'I';
  binary.progress_dialog = false;
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) { return f.Send(up.string(), "up.txt", binary); }).ok())
      << Log();
  EXPECT_EQ(testfiles::ReadBytes(root + "/up.txt"), "line one\nline two\n");

  RemoteListing listing;
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) { return f.List(listing, true); }).ok()) << Log();
  EXPECT_EQ(listing.directory, home);
  EXPECT_FALSE(listing.from_cache);
  EXPECT_TRUE(Listed(listing.lists.files, "up.txt")) << Log();
  EXPECT_TRUE(Listed(listing.lists.dirs, "korvel seam")) << Log();
  EXPECT_TRUE(fs::is_regular_file(listing.raw_file));
  // Nothing on the server has changed since the first listing, so this call, with false where the
  // first passed true, must be answered from the cache and still hold the same file.
  RemoteListing cached;
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) { return f.List(cached, false); }).ok());
  EXPECT_TRUE(cached.from_cache);
  EXPECT_TRUE(Listed(cached.lists.files, "up.txt"));

  RemoteFsCapabilities caps;
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) {
                caps = f.Capabilities();
                return Result::Ok();
              }).ok());
  EXPECT_TRUE(caps.make_dir);
  EXPECT_TRUE(caps.remove_dir);
  EXPECT_TRUE(caps.rename);
  EXPECT_TRUE(caps.remove);
  EXPECT_EQ(caps.protocol, "FTP");

  EXPECT_TRUE(Run([&](RemoteFileSystem& f) { return f.Receive("up.txt", down, binary); }).ok())
      << Log();
  EXPECT_EQ(testfiles::ReadBytes(down), "line one\nline two\n");
  // Aims at the same local path as the receive before it, so a refused transfer that emptied or
  // replaced the file would show up in the content check.
  const Result missing =
      Run([&](RemoteFileSystem& f) { return f.Receive("missing.txt", down, binary); });
  EXPECT_EQ(missing.kind(), ResultKind::kServerReply) << missing.Message();
  EXPECT_EQ(missing.reply_code(), 550);
  EXPECT_EQ(testfiles::ReadBytes(down), "line one\nline two\n");  // the old file stays

  EXPECT_TRUE(Run([](RemoteFileSystem& f) { return f.Rename("up.txt", "renamed.txt"); }).ok())
      << Log();
  EXPECT_TRUE(fs::exists(root + "/renamed.txt"));
  EXPECT_FALSE(fs::exists(root + "/up.txt"));
  EXPECT_EQ(Run([](RemoteFileSystem& f) { return f.Rename("no such file", "x"); }).kind(),
            ResultKind::kServerReply);

  EXPECT_TRUE(Run([](RemoteFileSystem& f) { return f.RawCommand("SYST"); }).ok());
  EXPECT_TRUE(Run([](RemoteFileSystem& f) { return f.RawCommand("HELP"); }).ok());
  const Result unknown = Run([](RemoteFileSystem& f) { return f.RawCommand("KORVELNOSUCH"); });
  EXPECT_EQ(unknown.kind(), ResultKind::kServerReply);
  EXPECT_EQ(unknown.reply_code() / 100, 5);
  // The listing's value is the path of a file that holds the names, hence the read from disk. It
  // runs after the rename, so the new name is the one to look for.
  std::string names_file;
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) {
                auto l = f.RawListing("NLST");
                names_file = l.value;
                return std::move(l.result);
              }).ok())
      << Log();
  EXPECT_NE(testfiles::ReadBytes(names_file).find("renamed.txt"), std::string::npos);

  EXPECT_TRUE(Run([](RemoteFileSystem& f) { return f.Delete("renamed.txt"); }).ok()) << Log();
  EXPECT_FALSE(fs::exists(root + "/renamed.txt"));
  EXPECT_EQ(Run([](RemoteFileSystem& f) { return f.Delete("renamed.txt"); }).kind(),
            ResultKind::kServerReply);
  EXPECT_TRUE(Run([](RemoteFileSystem& f) { return f.RemoveDir("korvel seam"); }).ok()) << Log();
  EXPECT_FALSE(fs::exists(root + "/korvel seam"));

  EXPECT_TRUE(Run([](RemoteFileSystem& f) { return f.KeepAlive(); }).ok());
  // Starts as true so that the false expected below can only have come from IsOpen after Close.
  bool open_after = true;
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) {
                f.Close();
                open_after = f.IsOpen();
                return Result::Ok();
              }).ok());
  EXPECT_FALSE(open_after);
  EXPECT_EQ(Run([](RemoteFileSystem& f) { return f.MakeDir("after close"); }).kind(),
            ResultKind::kNotStarted);
  EXPECT_FALSE(fs::exists(root + "/after close"));
}

TEST_P(ConnectionServers, ACancelledReceiveLeavesTheConnectionWorking) {
  // Set before the server starts. At 64 KiB a second the 1 MiB file needs about 16 seconds, so the
  // cancel lands well inside the transfer.
  server_->set_max_rate(64 * 1024);  // the file takes seconds
  Start();
  const std::string root = server_->local_root();
  testfiles::WriteBytes(root + "/slow.bin", std::string(1 << 20, 's'));
  GiveToTestUser(root + "/slow.bin");
  ASSERT_TRUE(Run([](RemoteFileSystem& f) { return f.Open(); }).ok()) << Log();
  const std::string down = (dir_ / "slow.bin").string();
  TransferOptions binary;
  binary.mode = 'I';
  binary.progress_dialog = false;

  // Empty until the completion callback stores the outcome, which is what the second wait below
  // looks for.
  std::optional<Result> result;
  Clock::time_point done_at;
  // Calls the connection directly instead of the fixture's Run, since the test has to go on and
  // cancel while the receive is under way.
  connection_->Run([&](RemoteFileSystem& f) { return f.Receive("slow.bin", down, binary); },
                   [&](const Result& r) {
                     result = r;
                     done_at = Clock::now();
                   });
  // Bytes are moving: then the cancel, from another thread.
  ASSERT_TRUE(front_.queue.RunUntil([&] { return host_.last_progress.total > 0; }, kFrontWaitMs))
      << Log();
  Clock::time_point cancel_at = Clock::now();
  // The join comes before cancel_at is read again, so the thread's write to it is finished and
  // there is no data race.
  std::thread([&] {
    cancel_at = Clock::now();
    connection_->Cancel();
  }).join();
  ASSERT_TRUE(front_.queue.RunUntil([&] { return result.has_value(); }, kFrontWaitMs));
  EXPECT_EQ(result->kind(), ResultKind::kCancelled) << result->Message();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(done_at - cancel_at).count(),
            1000);
  EXPECT_FALSE(fs::exists(down));  // the part stays hidden or as NAME.part, never as the file

  // The replies the server still owed are taken up: the next calls get their own.
  std::string pwd;
  EXPECT_TRUE(Run([&](RemoteFileSystem& f) {
                auto d = f.CurrentDir();
                pwd = d.value;
                return std::move(d.result);
              }).ok())
      << Log();
  EXPECT_FALSE(pwd.empty());
  // The folder is also looked for on disk: a leftover success reply mistaken for this command's
  // own would not have created it.
  EXPECT_TRUE(Run([](RemoteFileSystem& f) { return f.MakeDir("after cancel"); }).ok()) << Log();
  EXPECT_TRUE(fs::is_directory(root + "/after cancel"));
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectionServers,
                         ::testing::Values(RealFtpServer::Kind::Vsftpd,
                                           RealFtpServer::Kind::PureFtpd),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "pureftpd" has no hyphen.
                           return info.param == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pureftpd";
                         });

}  // namespace
}  // namespace ftptest
