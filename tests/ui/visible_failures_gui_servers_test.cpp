// Failed user actions against a real vsftpd on 127.0.0.1, through the real widgets (offscreen):
// a refused logon, a refused and a cancelled receive, a directory that cannot be removed. Each
// shows in the status lines in the error colour, plays the error cue once, is marked in the log
// window, and a failed or cancelled transfer is recorded as such in the transfer log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/app/sound_cues.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/server_window_fixture.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

class VisibleFailures : public ftptest::ServerWindowTest {
 protected:
  void SetUp() override {
    ServerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = testdirs::NewDir("failures");
    fs::create_directories(local_ / "work");
    fs::create_directories(local_ / "config");
    setenv("XDG_CONFIG_HOME", (local_ / "config").c_str(), 1);
    old_dir_ = fs::current_path();
    testfiles::WriteBytes(remote_ / "good.txt", "good\n");
    testfiles::WriteBytes(remote_ / "locked.txt", "locked\n");
    fs::create_directories(remote_ / "full");
    testfiles::WriteBytes(remote_ / "full" / "inner.txt", "keeps the directory\n");
    {  // large enough that a cancel arrives in the middle
      std::ofstream big(remote_ / "big.bin", std::ios::binary);
      const std::string block(1 << 20, 'z');
      for (int i = 0; i < 256; ++i) big << block;
    }
    ResetProgramState(local_);
    g_program.settings.bell = 1;
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.remote_dir = remote_.string();
    g_program.profile.local_dir = (local_ / "work").string();
    SaveProfile(g_program.store,
                g_program.profile);  // the session dialog loads it (port, directories)
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
  }
  void TearDown() override {
    plat::script_clear();
    if (HasFailure())
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
    CloseLogWindow(main_);
    ServerWindowTest::TearDown();
    if (!old_dir_.empty()) fs::current_path(old_dir_);
  }

  void Receive(const std::string& name) {
    const plat::Hwnd list = plat::item(main_, ids::kRemoteFileList);
    plat::list_set_sel(list, -1, false);
    for (int i = 0; i < plat::list_count(list); ++i) {
      std::string entry;
      GetListEntryName(list, entry, i);
      if (entry != name) continue;
      plat::list_set_cur_sel(list, i);
      plat::list_set_sel(list, i, true);
    }
    plat::send_command(main_, ids::kRemoteFileList, plat::kListSelChange);
    EXPECT_TRUE(ClickAndWait(ids::kRecvFiles));
  }
  static std::string Newest() {
    const MessageLog& log = g_program.log;
    return log.lines[log.full ? kLogLines - 1 : log.next - 1];
  }
  plat::Color LowerStatusColour() const {
    return plat::text_color(Window().Control(rows::kStatusLower));
  }
  // Each line of the log window is marked exactly when its store entry reports a failure.
  // With KORVEL_SHOT_DIR set, the main window and the log window are written there to look at.
  static void Shoot(const char* name, plat::Hwnd window) {
    const char* dir = std::getenv("KORVEL_SHOT_DIR");
    if (!dir || !*dir) return;
    fs::create_directories(dir);
    plat::grab_to_png(window, (fs::path(dir) / (std::string(name) + ".png")).string());
  }
  void ExpectLogWindowMarksMatchTheStore(const char* shot) const {
    Shoot((std::string(shot) + "-main").c_str(), main_);
    OpenLogWindow(main_);
    const plat::Hwnd text = plat::item(LogWindow(main_), kLogTextId);
    Shoot((std::string(shot) + "-log").c_str(), LogWindow(main_));
    int marked = 0;
    for (int i = 0; i < g_program.log.next; ++i) {
      if (g_program.log.lines[i].empty()) continue;
      const plat::Color want = g_program.log.failed[i] ? kFailedLineColor : plat::kDefaultColor;
      EXPECT_EQ(plat::edit_line_color(text, i), want) << g_program.log.lines[i];
      marked += g_program.log.failed[i];
    }
    EXPECT_GT(marked, 0);
    CloseLogWindow(main_);
  }

  fs::path local_, old_dir_;
};

TEST_F(VisibleFailures, ARefusedLogonShowsInTheErrorColour) {
  const unsigned cues = ErrorCuesPlayed();
  PressConnect("not the password");
  ASSERT_EQ(Session().conn.connected, 0);
  EXPECT_EQ(Newest(), "logon failure, so quitting");
  EXPECT_EQ(LowerStatusColour(), kFailedLineColor);
  EXPECT_EQ(ErrorCuesPlayed(), cues + 1);
  ExpectLogWindowMarksMatchTheStore("failed-logon");

  // The next ordinary line moves the failure up and is drawn as usual itself.
  LogLine("an ordinary line");
  EXPECT_EQ(LowerStatusColour(), plat::kDefaultColor);
  EXPECT_EQ(plat::text_color(Window().Control(rows::kStatusUpper)), kFailedLineColor);
}

TEST_F(VisibleFailures, RefusedAndCancelledReceivesAreShownAndRecordedAsSuch) {
  PressConnect(g_program.profile.password);
  ASSERT_EQ(Session().conn.connected, 1);
  // The transfer log sits beside the settings file, not in the local pane's folder.
  const std::string transfer_log = (local_ / "KORVEL.LOG").string();

  struct Case {
    const char* name;
    bool cancel;
    const char* newest;  // "" = an ordinary line
    const char* log_end;
  };
  const Case cases[] = {
      {"good.txt", false, "", "good.txt"},
      {"locked.txt", false, "receiving locked.txt failed", "locked.txt FAILED"},
      {"big.bin", true, "receiving big.bin cancelled", "big.bin CANCELLED"},
  };
  fs::permissions(remote_ / "locked.txt", fs::perms::none);
  std::size_t lines_before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned cues = ErrorCuesPlayed();
    // Cancel once the receive is under way on the window's connection: it arrives inside the
    // transfer (a Cancel before the batch starts only keeps it from starting).
    plat::Hwnd canceller = plat::kNoWindow;
    if (c.cancel) {
      plat::WindowSpec desc;
      const std::string started = std::string("receiving ") + c.name + " as";
      desc.proc = [this, started](plat::Hwnd h, const plat::Message& m) {
        if (m.type != plat::Msg::Timer) return false;
        for (const std::string& line : g_program.log.lines) {
          if (line.rfind(started, 0) != 0) continue;
          plat::kill_timer(h, 1);
          plat::send_command(main_, ids::kCancel, plat::kButtonClicked);
          break;
        }
        return true;
      };
      canceller = plat::create_window(desc);
      plat::set_timer(canceller, 1, 5);
    }
    Receive(c.name);
    if (canceller != plat::kNoWindow) plat::destroy_window(canceller);
    const bool failed = *c.newest != '\0';
    if (failed) {
      EXPECT_EQ(Newest(), c.newest);
    }
    EXPECT_EQ(LowerStatusColour(), failed ? kFailedLineColor : plat::kDefaultColor);
    EXPECT_EQ(ErrorCuesPlayed(), cues + (failed ? 1 : 0));

    std::istringstream log(testfiles::ReadBytes(transfer_log));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), lines_before + 1);
    lines_before = lines.size();
    const std::string& last = lines.back();
    ASSERT_GE(last.size(), std::string(c.log_end).size());
    EXPECT_EQ(last.substr(last.size() - std::string(c.log_end).size()), c.log_end) << last;
  }
  fs::permissions(remote_ / "locked.txt", fs::perms::owner_read | fs::perms::owner_write);
  ExpectLogWindowMarksMatchTheStore("failed-receives");
}

TEST_F(VisibleFailures, ADirectoryThatCannotBeRemoved) {
  PressConnect(g_program.profile.password);
  ASSERT_EQ(Session().conn.connected, 1);
  const plat::Hwnd dirs = plat::item(main_, ids::kRemoteDirList);
  const int full = plat::list_find_exact(dirs, "full");
  ASSERT_GE(full, 0);
  plat::list_set_cur_sel(dirs, full);
  EXPECT_TRUE(RunCommand(ids::kRemoteDirList, plat::kListSelChange));  // the button rule
  plat::ScriptedAnswer yes;
  yes.expect = "MessageBox";
  yes.press = plat::kIdYes;
  plat::script_push(yes);
  const unsigned cues = ErrorCuesPlayed();
  EXPECT_TRUE(ClickAndWait(ids::kRemoteRmDir));
  EXPECT_EQ(Newest().substr(0, 3), "550");
  EXPECT_EQ(LowerStatusColour(), kFailedLineColor);
  EXPECT_EQ(ErrorCuesPlayed(), cues + 1);
  EXPECT_TRUE(fs::exists(remote_ / "full" / "inner.txt"));

  // The same on the local side.
  fs::create_directories(local_ / "work" / "kept" / "inside");
  FillLocalPane(Window());
  const plat::Hwnd local_dirs = plat::item(main_, ids::kLocalDirList);
  plat::list_set_cur_sel(local_dirs, plat::list_find_exact(local_dirs, "kept"));
  EXPECT_TRUE(RunCommand(ids::kLocalDirList, plat::kListSelChange));
  plat::script_push(yes);
  EXPECT_TRUE(ClickAndWait(ids::kLocalRmDir));
  EXPECT_EQ(Newest().rfind("cannot remove directory kept: ", 0), 0u) << Newest();
  EXPECT_EQ(LowerStatusColour(), kFailedLineColor);
  EXPECT_EQ(ErrorCuesPlayed(), cues + 2);
  EXPECT_TRUE(fs::exists(local_ / "work" / "kept"));
}

}  // namespace
