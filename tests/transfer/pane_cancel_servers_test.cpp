// Cancel in the middle of a pane transfer, through the real main window against real servers
// that move data slowly (vsftpd and pure-ftpd with a rate limit, so a send blocks on a full
// socket): the progress dialog's Cancel, or the main window's, stops the batch on the window's
// connection within a second. A send then tells the server with ABOR and what the server
// received stays there; a receive leaves no file under the name, only what came as NAME.part.
// Either is a failure marked CANCELLED in the transfer log, and the next command on the
// connection gets its own reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/connection/remote_file_system.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/dialogs/progress.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/window_connection.h"
#include "platform/net/clock.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/real_ftp_servers.h"
#include "support/server_window_fixture.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

constexpr int kRateKib = 256;                         // the server's limit
constexpr std::size_t kFileBytes = 16 * 1024 * 1024;  // a minute at that rate
constexpr std::uintmax_t kCancelAt = 512 * 1024;      // moved when Cancel is pressed
constexpr std::uint32_t kWithinMs = 1000;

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

void WriteBigFile(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string block(1 << 20, 'u');
  for (std::size_t i = 0; i < kFileBytes / block.size(); ++i) out << block;
}

enum class Press { kProgressDialog, kMainWindow };

struct Param {
  RealFtpServer::Kind kind;
  Press press;
  bool passive;
  bool send;
};

class PaneCancel : public ftptest::ServerWindowTest, public ::testing::WithParamInterface<Param> {
 protected:
  PaneCancel() : ServerWindowTest(GetParam().kind) { server_.set_max_rate(kRateKib * 1024); }
  void SetUp() override {
    ServerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = testdirs::NewDir("pane-cancel");
    fs::create_directories(local_);
    ResetProgramState(local_);
    std::ofstream(g_program.settings.ini_path) << "[_config_]\ndolog=1\n";
    g_program.settings.hash = 1;
    g_program.settings.bell = 0;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile.passive = GetParam().passive;
    g_program.profile.local_dir = local_.string();
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.shown_mode = 'I';
    SaveProfile(g_program.store, g_program.profile);
  }
  void TearDown() override {
    if (timer_window_ != plat::kNoWindow) plat::destroy_window(timer_window_);
    if (HasFailure()) {
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
      std::fprintf(stderr, "%s\n", server_.log_text().c_str());
    }
    ServerWindowTest::TearDown();
    if (!local_.empty()) fs::remove_all(local_);
  }
  // Selects `name` alone in the file list `list_id`.
  void Select(int list_id, const std::string& name) {
    const plat::Hwnd list = plat::item(main_, list_id);
    const int index = plat::list_find_exact(list, name);
    ASSERT_GE(index, 0) << name << " is not listed";
    plat::list_set_sel(list, -1, false);
    plat::list_set_sel(list, index, true);
    plat::send_command(main_, list_id, plat::kListSelChange);
  }

  fs::path local_;
  plat::Hwnd timer_window_ = plat::kNoWindow;
};

TEST_P(PaneCancel, StopsWithinASecondAndLeavesTheConnectionWorking) {
  const bool send = GetParam().send;
  const std::string name = send ? "up.bin" : "down.bin";
  const fs::path source = (send ? local_ : remote_) / name;
  const fs::path target = (send ? remote_ : local_) / name;
  WriteBigFile(source);
  if (!send) ftptest::GiveToTestUser(source.string());
  ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
  ASSERT_NO_FATAL_FAILURE(LogOn(ftptest::kLocalPassword));
  ASSERT_NO_FATAL_FAILURE(Select(send ? ids::kLocalFileList : ids::kRemoteFileList, name));

  // What has arrived so far: on the server the file itself, here the hidden part or NAME.part.
  const auto moved = [&] {
    if (send) return SizeOrZero(target);
    std::uintmax_t most = 0;
    for (const auto& e : fs::directory_iterator(local_))
      if (e.path().filename().string().find(name) != std::string::npos)
        most = std::max(most, SizeOrZero(e.path()));
    return most;
  };
  // Cancel is pressed once kCancelAt bytes moved; then the same timer notes when the window took
  // commands again (the batch's `done` has run) and when ABOR went out.
  std::uint32_t pressed_at = 0, idle_at = 0, abor_at = 0;
  std::uintmax_t moved_at_press = 0;
  bool dialog_at_press = false;
  plat::WindowSpec desc;
  desc.class_name = "KORVELTEST";
  desc.proc = [&](plat::Hwnd h, const plat::Message& m) {
    if (m.type != plat::Msg::Timer) return false;
    if (pressed_at != 0) {
      if (abor_at == 0 && LogHasLine("ABOR")) abor_at = plat::tick_ms();
      if (idle_at == 0 && !WindowBusy(&Window())) idle_at = plat::tick_ms();
      if (idle_at != 0 && (abor_at != 0 || !send)) plat::kill_timer(h, 1);
      return true;
    }
    moved_at_press = moved();
    if (moved_at_press < kCancelAt) return true;
    pressed_at = plat::tick_ms();
    dialog_at_press = Window().progress.dialog != plat::kNoWindow;
    if (GetParam().press == Press::kProgressDialog) {
      plat::Message cancel;
      cancel.type = plat::Msg::Command;
      cancel.id = plat::kIdCancel;
      if (dialog_at_press) AbortDlgProc(Window().progress.dialog, cancel);
    } else {
      plat::send_command(main_, ids::kCancel, plat::kButtonClicked);
    }
    return true;
  };
  timer_window_ = plat::create_window(desc);
  plat::set_timer(timer_window_, 1, 10);

  EXPECT_TRUE(ClickAndWait(send ? ids::kSendFiles : ids::kRecvFiles));
  ASSERT_NE(pressed_at, 0u) << "the transfer ended before " << kCancelAt << " bytes moved";
  EXPECT_TRUE(dialog_at_press) << "no progress dialog while the transfer ran";
  if (idle_at == 0) idle_at = plat::tick_ms();
  EXPECT_LT(idle_at - pressed_at, kWithinMs);
  const std::string verb = send ? "sending " : "receiving ";
  EXPECT_TRUE(LogHas(verb + name + " cancelled"));
  const std::string log = testfiles::ReadBytes(local_ / "KORVEL.LOG");
  EXPECT_TRUE(LastLine(log).ends_with(name + " CANCELLED")) << log;
  EXPECT_EQ(Window().progress.dialog, plat::kNoWindow);
  if (send) {
    // The send stopped at once and told the server; what arrived stays there.
    EXPECT_TRUE(LogHasLine("ABOR"));
    if (abor_at == 0) abor_at = idle_at;
    EXPECT_LT(abor_at - pressed_at, kWithinMs);
    const std::uintmax_t kept = SizeOrZero(target);
    EXPECT_GE(kept, moved_at_press);
    EXPECT_LT(kept, kFileBytes);
  } else {
    // Nothing under the name; what came is kept as NAME.part, for a resume.
    EXPECT_FALSE(fs::exists(target));
    const std::uintmax_t part = SizeOrZero(local_ / (name + ".part"));
    EXPECT_GE(part, moved_at_press);
    EXPECT_LT(part, kFileBytes);
  }

  // The replies the server still owed are taken up: the next command gets its own.
  std::optional<Result> noop;
  ConnectionOf(main_)->Run([](RemoteFileSystem& fs) { return fs.RawCommand("NOOP"); },
                           [&](const Result& r) { noop = r; });
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  ASSERT_TRUE(noop.has_value());
  EXPECT_TRUE(noop->ok()) << noop->Message();
  EXPECT_EQ(noop->reply_code(), 200) << noop->Message();
}

std::string Name(const ::testing::TestParamInfo<Param>& info) {
  return std::string(info.param.kind == RealFtpServer::Kind::Vsftpd ? "vsftpd_" : "pureftpd_") +
         (info.param.send ? "Send" : "Receive") +
         (info.param.press == Press::kProgressDialog ? "_ProgressDialog" : "_MainWindow") +
         (info.param.passive ? "_passive" : "_active");
}

constexpr RealFtpServer::Kind kVsftpd = RealFtpServer::Kind::Vsftpd;
constexpr RealFtpServer::Kind kPureFtpd = RealFtpServer::Kind::PureFtpd;
constexpr Press kDialog = Press::kProgressDialog;
constexpr Press kMain = Press::kMainWindow;
INSTANTIATE_TEST_SUITE_P(
    Servers, PaneCancel,
    ::testing::Values(Param{kVsftpd, kDialog, true, true}, Param{kVsftpd, kDialog, false, true},
                      Param{kVsftpd, kMain, true, true}, Param{kVsftpd, kMain, false, true},
                      Param{kPureFtpd, kDialog, true, true}, Param{kPureFtpd, kMain, false, true},
                      Param{kVsftpd, kDialog, true, false}, Param{kVsftpd, kMain, false, false},
                      Param{kPureFtpd, kDialog, true, false},
                      Param{kPureFtpd, kMain, false, false}),
    Name);

}  // namespace
