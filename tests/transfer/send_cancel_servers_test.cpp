// Cancel in the middle of an upload, against real servers that take data slowly (vsftpd and
// pure-ftpd with a rate limit, so sends block on a full socket): the send stops at once, ABOR
// goes to the server, both of its replies are read, the transfer is a failure marked CANCELLED
// in the transfer log, and what the server received stays there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/dialogs/progress.h"
#include "gui/panes/pane_transfers.h"
#include "platform/net/clock.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

constexpr int kRateKib = 256;                         // the server's limit
constexpr std::size_t kFileBytes = 16 * 1024 * 1024;  // a minute at that rate
constexpr std::uintmax_t kCancelAt = 512 * 1024;      // on the server when Cancel is pressed

bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

bool LogHasLine(const std::string& text) {
  for (const std::string& line : g_program.log.lines)
    if (line == text) return true;
  return false;
}

std::uintmax_t SizeOrZero(const fs::path& p) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

std::string LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

enum class Press { kProgressDialog, kMainWindow };

struct Param {
  RealFtpServer::Kind kind;
  Press press;
  bool passive;
};

class SendCancel : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(GetParam().kind);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    server_->set_max_rate(kRateKib * 1024);
    ASSERT_TRUE(server_->Start(why)) << why;
    ResetProgram();
    local_ = testdirs::NewDir("send-cancel");
    fs::create_directories(local_);
    g_program.UseIniFile((local_ / "KORVEL.INI").string());
    std::ofstream(g_program.settings.ini_path) << "[_config_]\ndolog=1\n";
    g_program.settings.hash = 1;
    g_program.settings.bell = 0;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile = SessionProfile{};
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server_->port();
    g_program.profile.user = ftptest::kLocalUser;
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.timeout = 20;
    g_program.profile.passive = GetParam().passive;
    g_program.shown_mode = 'I';
    ctrl_ = LogonSocket(WithProgramConfig());
    ASSERT_NE(ctrl_, kNoSocket) << server_->log_text();
    ActiveSession().conn.ctrl_skt = ctrl_;
    ResetServerType(ActiveSession());
  }
  void TearDown() override {
    if (timer_window_ != plat::kNoWindow) plat::destroy_window(timer_window_);
    if (ctrl_ != kNoSocket) CancelAndCloseSocket(ActiveSession(), ctrl_);
    ActiveSession().conn.ctrl_skt = kNoSocket;
    ActiveSession().conn.connected = 0;
    if (HasFailure() && server_) std::fprintf(stderr, "%s\n", server_->log_text().c_str());
    if (!local_.empty()) fs::remove_all(local_);
    if (server_) server_->Stop();
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path local_;
  Socket ctrl_ = kNoSocket;
  plat::Hwnd timer_window_ = plat::kNoWindow;
  guitest::StandInMainWindow window_;  // the progress dialog's owner
};

TEST_P(SendCancel, StopsAtOnceSendsAborAndKeepsWhatTheServerGot) {
  const fs::path up = local_ / "up.bin";
  {
    std::ofstream out(up, std::ios::binary);
    const std::string block(1 << 20, 'u');
    for (std::size_t i = 0; i < kFileBytes / block.size(); ++i) out << block;
  }
  const fs::path remote = fs::path(server_->local_root()) / "up.bin";

  // Cancel is pressed once the server has written kCancelAt bytes of the file; then the same
  // timer notes when the send loop let go of the data connection.
  std::uint32_t pressed_at = 0, loop_ended_at = 0;
  std::uintmax_t size_at_press = 0;
  plat::WindowSpec desc;
  desc.class_name = "KORVELTEST";
  desc.proc = [&](plat::Hwnd h, const plat::Message& m) {
    if (m.type != plat::Msg::Timer) return false;
    if (pressed_at != 0) {
      if (ActiveSession().conn.data_skt != kNoSocket) return true;
      loop_ended_at = plat::tick_ms();
      plat::kill_timer(h, 1);
      return true;
    }
    size_at_press = SizeOrZero(remote);
    if (size_at_press < kCancelAt) return true;
    pressed_at = plat::tick_ms();
    if (GetParam().press == Press::kProgressDialog) {
      EXPECT_NE(window_.state().progress.dialog, plat::kNoWindow);
      plat::Message cancel;
      cancel.type = plat::Msg::Command;
      cancel.id = plat::kIdCancel;
      AbortDlgProc(window_.state().progress.dialog, cancel);
    } else {
      CancelCurrentOperation(g_program.session());  // the main window's Cancel (9033)
    }
    return true;
  };
  timer_window_ = plat::create_window(desc);
  plat::set_timer(timer_window_, 1, 10);

  const bool sent = SendOneFile(window_.state(), up.string(), 1, 1, false);
  const std::uint32_t returned_at = plat::tick_ms();
  ASSERT_NE(pressed_at, 0u) << "the upload ended before the server had " << kCancelAt << " bytes";

  // The loop stops at once, a send blocked on the full socket included (a server may then take
  // its time to read what its side still holds before it answers; one that answers at once
  // leaves no turn of the timer before the return).
  if (loop_ended_at == 0) loop_ended_at = returned_at;
  EXPECT_LT(loop_ended_at - pressed_at, 1000u);
  EXPECT_FALSE(sent);
  EXPECT_TRUE(LogHasLine("ABOR"));
  EXPECT_TRUE(LogHas("transfer failed"));
  EXPECT_TRUE(LogHas("sending up.bin cancelled"));
  const std::string log = testfiles::ReadBytes(local_ / "KORVEL.LOG");
  const std::string last = LastLine(log);
  EXPECT_TRUE(last.ends_with("up.bin CANCELLED")) << log;
  EXPECT_EQ(ActiveSession().conn.data_skt, kNoSocket);
  EXPECT_EQ(ActiveSession().conn.listen_skt, kNoSocket);
  EXPECT_EQ(ActiveSession().conn.busy, 0);
  EXPECT_EQ(window_.state().progress.dialog, plat::kNoWindow);

  // What arrived stays on the server: more than there was at the press, less than the file.
  const std::uintmax_t kept = SizeOrZero(remote);
  EXPECT_GE(kept, size_at_press);
  EXPECT_LT(kept, kFileBytes);

  // Both replies (to the transfer and to ABOR) were read: the next command gets its own.
  EXPECT_EQ(SendCommandReply(ActiveSession(), "NOOP").reply_class, 2);
  for (auto& l : g_program.log.lines)
    if (!l.empty()) fprintf(stderr, "log: %s\n", l.c_str());
  EXPECT_EQ(ActiveSession().conn.reply_code, 200) << ActiveSession().conn.reply_line;
}

std::string Name(const ::testing::TestParamInfo<Param>& info) {
  return std::string(info.param.kind == RealFtpServer::Kind::Vsftpd ? "vsftpd_" : "pureftpd_") +
         (info.param.press == Press::kProgressDialog ? "ProgressDialog" : "MainWindow") +
         (info.param.passive ? "_passive" : "_active");
}

constexpr RealFtpServer::Kind kVsftpd = RealFtpServer::Kind::Vsftpd;
constexpr RealFtpServer::Kind kPureFtpd = RealFtpServer::Kind::PureFtpd;
INSTANTIATE_TEST_SUITE_P(Servers, SendCancel,
                         ::testing::Values(Param{kVsftpd, Press::kProgressDialog, true},
                                           Param{kVsftpd, Press::kProgressDialog, false},
                                           Param{kVsftpd, Press::kMainWindow, true},
                                           Param{kVsftpd, Press::kMainWindow, false},
                                           Param{kPureFtpd, Press::kProgressDialog, true},
                                           Param{kPureFtpd, Press::kMainWindow, false}),
                         Name);

}  // namespace
