// The transfer engine against real servers on 127.0.0.1 (vsftpd and pure-ftpd), passive and
// active: byte-exact binary, L8 and ASCII transfers both ways, TYPE bookkeeping, STOU, receive
// names, a refused receive that keeps the local file, a send of a missing file, a full disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/received_names.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/dialogs/progress.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/stand_in_window.h"
#include "support/stop_from_another_thread.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

// Runs RecvFile and SendFile against a real FTP server, once for each server and mode pair listed
// at the end. SetUp starts the server, resets the program state and logs on. The tests then put
// files straight into the server's directory or the local one, transfer them by command text, and
// check both the bytes on disk and the messages in the global log. Settings, log and session are
// globals, so each test depends on that reset and on TearDown closing the control connection
// before the server stops.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // permissions change and before a transfer reads them.
  std::ofstream(p, std::ios::binary) << bytes;
  // Set explicitly, so the umask has no say: a server process under another account can read the
  // file and write over it.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read | fs::perms::others_write);
}

// A fixed seed gives the same bytes on each run. Random bytes include CR, LF and NUL, so a stray
// text conversion in a binary transfer would show up as a difference.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Counts matching lines, not occurrences, in the log since it was last reset. Tests use the count
// to prove that a command was sent once or not at all.
int CountLogLines(const std::string& needle) {
  int n = 0;
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) ++n;
  return n;
}

bool LogHas(const std::string& needle) { return CountLogLines(needle) > 0; }

struct Param {
  RealFtpServer::Kind kind;
  bool passive;
};

class EngineServers : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(GetParam().kind);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    ResetProgram();
    g_program.settings.hash = 0;
    g_program.settings.bell = 0;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile = SessionProfile{};
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server_->port();
    g_program.profile.user = ftptest::kLocalUser;
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.timeout = 10;
    g_program.profile.passive = GetParam().passive;
    local_ = testdirs::NewDir("engine");
    fs::remove_all(local_);
    fs::create_directories(local_);
    remote_ = server_->local_root();
    ctrl_ = LogonSocket(WithProgramConfig());
    ASSERT_NE(ctrl_, kNoSocket) << server_->log_text();
    ActiveSession().conn.ctrl_skt = ctrl_;
    ResetServerType(ActiveSession());
  }
  void TearDown() override {
    if (ctrl_ != kNoSocket) CancelAndCloseSocket(ActiveSession(), ctrl_);
    ActiveSession().conn.ctrl_skt = kNoSocket;
    ActiveSession().conn.connected = 0;
    if (!local_.empty()) fs::remove_all(local_);
    if (server_) server_->Stop();
  }
  // No socket of a transfer stays open and nothing is left busy.
  void ExpectClean() {
    EXPECT_EQ(ActiveSession().conn.data_skt, kNoSocket);
    EXPECT_EQ(ActiveSession().conn.listen_skt, kNoSocket);
    EXPECT_EQ(ActiveSession().conn.busy, 0);
    std::size_t leftovers = 0;
    for (auto& e : fs::directory_iterator(local_))
      if (e.path().filename().string().rfind(".korvel-", 0) == 0) ++leftovers;
    EXPECT_EQ(leftovers, 0u) << "temporary receive files left behind";
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path local_, remote_;
  guitest::StandInMainWindow window_;  // the progress dialog's owner
  Socket ctrl_ = kNoSocket;
};

TEST_P(EngineServers, BinaryAndL8RoundTripsAreByteExact) {
  const std::string data = RandomBytes(3 * 1024 * 1024 + 17, 1);
  WriteAll(remote_ / "src.bin", data);
  const std::string got = (local_ / "got.bin").string();
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR src.bin", got, 'I').ok()) << server_->log_text();
  EXPECT_EQ(ReadAll(got) == data, true);
  ASSERT_TRUE(SendFile(ActiveSession(), "STOR up.bin", got, 'I').ok());
  EXPECT_EQ(ReadAll(remote_ / "up.bin") == data, true);
  // Two binary transfers, one TYPE I.
  EXPECT_EQ(CountLogLines("TYPE I"), 1);
  EXPECT_TRUE(LogHas("Received 3145745 bytes in"));
  EXPECT_TRUE(LogHas("Transmitted 3145745 bytes in"));
  ExpectClean();

  const std::string l8 = (local_ / "l8.bin").string();
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR src.bin", l8, 'L').ok());
  EXPECT_TRUE(ReadAll(l8) == data);
  ASSERT_TRUE(SendFile(ActiveSession(), "STOR l8up.bin", l8, 'L').ok());
  EXPECT_TRUE(ReadAll(remote_ / "l8up.bin") == data);
  EXPECT_EQ(CountLogLines("TYPE L 8"), 1);
  ExpectClean();
}

TEST_P(EngineServers, AsciiConvertsLineEndsBothWaysAcrossSmallBlocks) {
  // Tiny odd blocks split CR LF pairs between blocks.
  const fs::path ini = local_ / "KORVEL.INI";
  std::ofstream(ini) << "[_config_]\nRBP=81\nSBP=80\n";
  g_program.UseIniFile(ini.string());
  std::string network, text;
  for (int i = 0; i < 4000; ++i) {
    std::string line = "line " + std::to_string(i);
    network += line + "\r\n";
    text += line + "\n";
  }
  // pure-ftpd keeps text in the local LF form and converts in TYPE A itself; vsftpd sends and
  // stores the bytes as they are, so its file holds the network form.
  const bool server_converts = GetParam().kind == RealFtpServer::Kind::PureFtpd;
  const std::string& server_form = server_converts ? text : network;
  WriteAll(remote_ / "text.txt", server_form);
  const std::string got = (local_ / "text.txt").string();
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR text.txt", got, 'A').ok());
  EXPECT_TRUE(ReadAll(got) == text) << ::testing::PrintToString(ReadAll(got).substr(0, 60));
  ASSERT_TRUE(SendFile(ActiveSession(), "STOR textup.txt", got, 'A').ok());
  EXPECT_TRUE(ReadAll(remote_ / "textup.txt") == server_form);
  // A connection starts in TYPE A: nothing to send.
  EXPECT_EQ(CountLogLines("TYPE "), 0);
  ExpectClean();
}

TEST_P(EngineServers, StouSendsUniqueNamesAndKeepsTheOldFile) {
  g_program.settings.stou = 1;
  WithProgramConfig();  // changed while logged on: applies from the next transfer
  WriteAll(remote_ / "same.txt", "old contents");
  const fs::path up = local_ / "same.txt";
  WriteAll(up, "new contents");
  const Result sent = SendFile(ActiveSession(), "STOR same.txt", up.string(), 'I');
  EXPECT_TRUE(sent.ok()) << sent.Message();
  EXPECT_TRUE(LogHas("STOU same.txt"));
  EXPECT_EQ(ReadAll(remote_ / "same.txt"), "old contents");
  int with_new = 0;
  for (auto& e : fs::directory_iterator(remote_))
    if (ReadAll(e.path()) == "new contents") ++with_new;
  EXPECT_EQ(with_new, 1);
  ExpectClean();
}

TEST_P(EngineServers, RecuReceivesBesideAnExistingFile) {
  g_program.settings.recu = 1;
  WriteAll(remote_ / "data.bin", "remote bytes");
  WriteAll(local_ / "data.bin", "keep me");
  fs::path old = fs::current_path();
  fs::current_path(local_);
  std::string name = recvuniq(WithProgramConfig(), std::string("data.bin"));
  EXPECT_EQ(name, "data000.bin");
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR data.bin", name, 'I').ok());
  fs::current_path(old);
  EXPECT_EQ(ReadAll(local_ / "data000.bin"), "remote bytes");
  EXPECT_EQ(ReadAll(local_ / "data.bin"), "keep me");
  ExpectClean();
}

TEST_P(EngineServers, RefusedReceiveLeavesTheLocalFileAlone) {
  const fs::path keep = local_ / "keep.txt";
  WriteAll(keep, "precious");
  EXPECT_FALSE(RecvFile(ActiveSession(), "RETR no-such-file", keep.string(), 'I').ok());
  EXPECT_EQ(ActiveSession().conn.reply_code / 100, 5);
  EXPECT_EQ(ReadAll(keep), "precious");
  // A receive into a file that did not exist creates nothing when refused.
  EXPECT_FALSE(
      RecvFile(ActiveSession(), "RETR no-such-file", (local_ / "new.txt").string(), 'I').ok());
  EXPECT_FALSE(fs::exists(local_ / "new.txt"));
  // A path that cannot be written is reported before the server is asked.
  g_program.log = MessageLog{};
  EXPECT_FALSE(RecvFile(ActiveSession(), "RETR x", (local_ / "no-dir" / "x").string(), 'I').ok());
  EXPECT_TRUE(LogHas("FAILED TO OPEN"));
  EXPECT_FALSE(LogHas("RETR x"));
  ExpectClean();
}

TEST_P(EngineServers, EmptyFileIsReceivedEmpty) {
  WriteAll(remote_ / "empty", "");
  WriteAll(local_ / "empty", "old");
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR empty", (local_ / "empty").string(), 'I').ok());
  EXPECT_TRUE(fs::exists(local_ / "empty"));
  EXPECT_EQ(fs::file_size(local_ / "empty"), 0u);
  EXPECT_TRUE(LogHas("Received 0 bytes in"));
  ExpectClean();
}

TEST_P(EngineServers, MissingLocalFileNeverReplacesTheRemoteOne) {
  WriteAll(remote_ / "target.txt", "server copy");
  EXPECT_FALSE(
      SendFile(ActiveSession(), "STOR target.txt", (local_ / "absent.txt").string(), 'I').ok());
  EXPECT_TRUE(LogHas("failed to open file"));
  EXPECT_FALSE(LogHas("STOR target.txt"));
  EXPECT_EQ(ReadAll(remote_ / "target.txt"), "server copy");
  ExpectClean();
}

TEST_P(EngineServers, FullDiskSendsAborAndKeepsThePartialFile) {
  const std::string data = RandomBytes(8 * 1024 * 1024, 3);
  WriteAll(remote_ / "big.bin", data);
  // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
  const std::string got = (local_ / "big.bin").string();
  Result received;
  ASSERT_TRUE(testfiles::WithFileSizeLimit(
      1024 * 1024, [&] { received = RecvFile(ActiveSession(), "RETR big.bin", got, 'I'); }));
  // The disk's failure, never mistaken for the server's reply to the ABOR that follows it.
  EXPECT_EQ(received.kind(), ResultKind::kLocalIo) << received.Message();
  EXPECT_EQ(received.error_number(), EFBIG);
  EXPECT_EQ(received.path(), got);
  EXPECT_TRUE(LogHas("File error on WRITE! Aborted"));
  EXPECT_TRUE(LogHas("transfer failed"));
  EXPECT_TRUE(LogHas("You MAY have to press Cancel and/or Close this connection."));
  // The data that arrived is kept beside the name the file would have had.
  const std::string part = got + ".part";
  EXPECT_FALSE(fs::exists(got));
  ASSERT_TRUE(fs::exists(part));
  EXPECT_LE(fs::file_size(part), 1024u * 1024u);
  EXPECT_TRUE(data.compare(0, fs::file_size(part), ReadAll(part)) == 0);
  ExpectClean();
  // The server's answers to the transfer and to ABOR are both read: the next command gets its
  // own reply.
  EXPECT_EQ(SendCommandReply(ActiveSession(), "NOOP").reply_class, 2);
  EXPECT_EQ(ActiveSession().conn.reply_code, 200);
}

TEST_P(EngineServers, CancelWhileSendingSendsAborAndKeepsTheChannelInStep) {
  const fs::path ini = local_ / "KORVEL.INI";
  std::ofstream(ini) << "[_config_]\nSBP=80\n";
  g_program.UseIniFile(ini.string());
  g_program.settings.hash = 1;
  WithProgramConfig();
  const fs::path up = local_ / "up.bin";
  WriteAll(up, RandomBytes(16 * 1024 * 1024, 5));
  // Cancel from another thread, as a connection's comes, once the loop has sent a little.
  const fs::path remote = fs::path(server_->local_root()) / "up.bin";
  bool pressed = false;
  Result sent = Result::Ok();
  {
    ftptest::StopFromAnotherThread cancel([&remote] {
      std::error_code ec;
      return fs::file_size(remote, ec) > 0 && !ec;
    });
    sent = SendFile(ActiveSession(), "STOR up.bin", up.string(), 'I');
    pressed = cancel.stopped();
  }
  EXPECT_TRUE(pressed);
  EXPECT_EQ(sent.kind(), ResultKind::kCancelled) << sent.Message();
  EXPECT_TRUE(LogHas("Transmitted "));
  ExpectClean();
  EXPECT_EQ(SendCommandReply(ActiveSession(), "NOOP").reply_class, 2);
  EXPECT_EQ(ActiveSession().conn.reply_code, 200);
}

// gtest accepts only letters, digits and underscores in these names and needs each to be unique,
// so the server's name is written without its hyphen.
std::string Name(const ::testing::TestParamInfo<Param>& info) {
  return std::string(info.param.kind == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pureftpd") +
         (info.param.passive ? "_passive" : "_active");
}

INSTANTIATE_TEST_SUITE_P(Servers, EngineServers,
                         ::testing::Values(Param{RealFtpServer::Kind::Vsftpd, true},
                                           Param{RealFtpServer::Kind::Vsftpd, false},
                                           Param{RealFtpServer::Kind::PureFtpd, true},
                                           Param{RealFtpServer::Kind::PureFtpd, false}),
                         Name);

}  // namespace
