// Two main windows on a real desktop (Xvfb with a window manager), one logged on to vsftpd and
// one to pure-ftpd, each with its own profile and connection: both browse their own server and
// transfer, also at the same time; a cancel in one, or closing it, leaves the other's transfer
// to end whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_queue.h"
#include "gui/app/config_loader.h"
#include "gui/panes/pane_tree_transfers.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/new_window.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/desktop_session.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;
using desktoptest::Desktop;
using desktoptest::WaitUntil;
using ftptest::RealFtpServer;

namespace {

constexpr int kRateBytes = 512 * 1024;              // both servers' data rate: a file takes seconds
constexpr std::size_t kSlowFile = 1536 * 1024;      // three seconds at that rate
constexpr std::size_t kLongFile = 3 * 1024 * 1024;  // six
constexpr std::size_t kBigFile = 16 * 1024 * 1024;  // half a minute: it is cancelled
constexpr std::size_t kFile = 256 * 1024;

// The bytes of the regular files in `dir` (hidden ones too: a receive writes into one).
std::uintmax_t FolderBytes(const fs::path& dir) {
  std::uintmax_t n = 0;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file(ec)) n += e.file_size(ec);
  return n;
}

// Bytes that differ at every offset of a file, so a piece lost or repeated shows.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

class NewWindowDesktop : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_FALSE(plat::is_headless());
    std::string why;
    if (!vsftpd_.Available(why) || !pure_.Available(why)) GTEST_SKIP() << why;
    vsftpd_.set_max_rate(kRateBytes);
    pure_.set_max_rate(kRateBytes);
    std::string error;
    ASSERT_TRUE(vsftpd_.Start(error)) << error;
    ASSERT_TRUE(pure_.Start(error)) << error;
    dir_ = testdirs::NewDir("new-window-desktop");
    fs::remove_all(dir_);
    for (const char* sub : {"vs", "pure"}) fs::create_directories(dir_ / sub);
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.autostart = 0;
    g_program.settings.autosave = 0;
    SaveServerProfile("vs", vsftpd_, dir_ / "vs");
    SaveServerProfile("pure", pure_, dir_ / "pure");
    plat::script_clear();

    vs_window_ = CreateMainWindow(20, 20, 700, 520);
    ASSERT_NE(vs_window_, plat::kNoWindow);
    LoadWindowProfile(guitest::StateOf(vs_window_), "vs");
    plat::show_window(vs_window_, plat::ShowCmd::Normal);
    pure_window_ = OpenNewMainWindow("pure", plat::Rect{740, 20, 700, 520});
    ASSERT_NE(pure_window_, plat::kNoWindow);
    ASSERT_TRUE(WaitUntil([this] {
      return plat::is_visible(vs_window_) && plat::is_visible(pure_window_) &&
             plat::window_rect(pure_window_).h > plat::client_size(pure_window_).h;
    })) << Desktop().log_text();
  }
  void TearDown() override {
    plat::script_clear();
    if (HasFailure()) {
      for (plat::Hwnd w : {vs_window_, pure_window_})
        if (MainWindow* state = GuiWindows().Find(w))
          for (const std::string& line : state->log().lines)
            if (!line.empty())
              std::fprintf(stderr, "log %d: %s\n", static_cast<int>(w), line.c_str());
      std::fprintf(stderr, "%s\n%s\n", vsftpd_.log_text().c_str(), pure_.log_text().c_str());
    }
    for (plat::Hwnd w : {vs_window_, pure_window_}) {
      EXPECT_TRUE(guitest::WaitForConnection(w));
      if (plat::is_window(w)) plat::destroy_window(w);
    }
    plat::pump_events();
    if (plat::quit_posted()) static_cast<void>(plat::run_message_loop());
    if (!dir_.empty()) fs::remove_all(dir_);
    ProgramTest::TearDown();
  }
  void SaveServerProfile(const std::string& name, const RealFtpServer& server,
                         const fs::path& local_dir) {
    SessionProfile p;
    p.name = name;
    p.host = server.host();
    p.port = server.port();
    p.user = ftptest::kLocalUser;
    p.passive = 1;
    p.timeout = 20;
    p.local_dir = local_dir.string();
    ASSERT_TRUE(SaveProfile(g_program.store, p));
  }
  // Connect in `main`, the test user's password typed into its session dialog.
  static void LogOn(plat::Hwnd main) {
    plat::ScriptedAnswer a;
    a.expect = "DLG_HOST";
    a.texts = {{host_ids::kPassword, ftptest::kLocalPassword}};
    plat::script_push(a);
    ASSERT_TRUE(guitest::ClickAndWait(main, plat::item(main, ids::kConnect)));
    ASSERT_TRUE(WindowConnected(&guitest::StateOf(main)));
  }
  static std::vector<std::string> Texts(plat::Hwnd main, int list_id) {
    std::vector<std::string> out;
    const plat::Hwnd list = plat::item(main, list_id);
    for (int i = 0; i < plat::list_count(list); ++i) out.push_back(plat::list_text(list, i));
    return out;
  }
  static bool Lists(plat::Hwnd main, int list_id, const std::string& name) {
    for (const std::string& text : Texts(main, list_id))
      if (text.rfind(name, 0) == 0) return true;  // the long form has details after the name
    return false;
  }
  // Makes `name` the one selected entry of the list.
  static void Select(plat::Hwnd main, int list_id, const std::string& name) {
    const plat::Hwnd list = plat::item(main, list_id);
    plat::list_set_sel(list, -1, false);
    int at = -1;
    for (int i = 0; i < plat::list_count(list); ++i)
      if (plat::list_text(list, i).rfind(name, 0) == 0) at = i;
    ASSERT_GE(at, 0) << name;
    plat::list_set_cur_sel(list, at);
    plat::list_set_sel(list, at, true);
    plat::send_command(main, list_id, plat::kListSelChange);
  }

  RealFtpServer vsftpd_{RealFtpServer::Kind::Vsftpd};
  RealFtpServer pure_{RealFtpServer::Kind::PureFtpd};
  fs::path dir_;
  plat::Hwnd vs_window_ = plat::kNoWindow, pure_window_ = plat::kNoWindow;
};

// Both logged on at once, each to its own server: each lists its server's files and transfers
// with it, one after the other, and the titles say which profile each window is.
TEST_F(NewWindowDesktop, TwoWindowsOnTwoServersBrowseAndTransferInTurn) {
  const std::string from_vs = Pattern(kFile, 1), from_pure = Pattern(kFile, 2);
  const std::string to_vs = Pattern(kFile, 3), to_pure = Pattern(kFile, 4);
  testfiles::WriteBytes(fs::path(vsftpd_.local_root()) / "only-vs.bin", from_vs);
  testfiles::WriteBytes(fs::path(pure_.local_root()) / "only-pure.bin", from_pure);
  testfiles::WriteBytes(dir_ / "vs" / "up-vs.bin", to_vs);
  testfiles::WriteBytes(dir_ / "pure" / "up-pure.bin", to_pure);

  ASSERT_NO_FATAL_FAILURE(LogOn(vs_window_));
  ASSERT_NO_FATAL_FAILURE(LogOn(pure_window_));
  EXPECT_TRUE(WindowConnected(&guitest::StateOf(vs_window_))) << "the second logon left it";
  EXPECT_TRUE(Lists(vs_window_, ids::kRemoteFileList, "only-vs.bin"));
  EXPECT_FALSE(Lists(vs_window_, ids::kRemoteFileList, "only-pure.bin"));
  EXPECT_TRUE(Lists(pure_window_, ids::kRemoteFileList, "only-pure.bin"));
  EXPECT_FALSE(Lists(pure_window_, ids::kRemoteFileList, "only-vs.bin"));
  EXPECT_EQ(guitest::StateOf(vs_window_).local_folder, (dir_ / "vs").string());
  EXPECT_EQ(guitest::StateOf(pure_window_).local_folder, (dir_ / "pure").string());
  EXPECT_EQ(plat::get_text(vs_window_), std::string("KORVEL ") + vsftpd_.host() + " [vs]");
  EXPECT_EQ(plat::get_text(pure_window_), std::string("KORVEL ") + pure_.host() + " [pure]");

  Select(vs_window_, ids::kRemoteFileList, "only-vs.bin");
  ASSERT_TRUE(guitest::RunCommand(vs_window_, ids::kRecvFiles, plat::kButtonClicked));
  Select(pure_window_, ids::kRemoteFileList, "only-pure.bin");
  ASSERT_TRUE(guitest::RunCommand(pure_window_, ids::kRecvFiles, plat::kButtonClicked));
  Select(pure_window_, ids::kLocalFileList, "up-pure.bin");
  ASSERT_TRUE(guitest::RunCommand(pure_window_, ids::kSendFiles, plat::kButtonClicked));
  Select(vs_window_, ids::kLocalFileList, "up-vs.bin");
  ASSERT_TRUE(guitest::RunCommand(vs_window_, ids::kSendFiles, plat::kButtonClicked));

  EXPECT_EQ(testfiles::ReadBytes(dir_ / "vs" / "only-vs.bin"), from_vs);
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "pure" / "only-pure.bin"), from_pure);
  EXPECT_FALSE(fs::exists(dir_ / "vs" / "only-pure.bin"));
  EXPECT_EQ(testfiles::ReadBytes(fs::path(vsftpd_.local_root()) / "up-vs.bin"), to_vs);
  EXPECT_EQ(testfiles::ReadBytes(fs::path(pure_.local_root()) / "up-pure.bin"), to_pure);
  EXPECT_FALSE(fs::exists(fs::path(vsftpd_.local_root()) / "up-pure.bin"));
  // Each window's log has its own server's lines.
  auto logged = [](plat::Hwnd main, const std::string& text) {
    for (const std::string& line : guitest::StateOf(main).log().lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged(vs_window_, "RETR only-vs.bin"));
  EXPECT_FALSE(logged(vs_window_, "RETR only-pure.bin"));
  EXPECT_TRUE(logged(pure_window_, "STOR up-pure.bin"));
  EXPECT_FALSE(logged(pure_window_, "STOR up-vs.bin"));
}

// The vsftpd window is closed while the pure-ftpd window receives a file that takes seconds:
// the receive goes on to its end, the file whole and equal, and the window left keeps working.
TEST_F(NewWindowDesktop, ClosingOneWhileTheOtherTransfersLeavesItsTransferWhole) {
  const std::string slow = Pattern(kSlowFile, 5);
  testfiles::WriteBytes(fs::path(pure_.local_root()) / "slow.bin", slow);
  ASSERT_NO_FATAL_FAILURE(LogOn(vs_window_));
  ASSERT_NO_FATAL_FAILURE(LogOn(pure_window_));
  Select(pure_window_, ids::kRemoteFileList, "slow.bin");

  // Once the receive runs, the other window is closed as its "結 束" closes it.
  bool busy_when_closed = false, open_when_closed = false;
  const plat::Hwnd vs = vs_window_, pure = pure_window_;
  plat::post_to_ui([&, vs, pure] {
    busy_when_closed = WindowBusy(GuiWindows().Find(pure));
    open_when_closed = plat::is_window(vs);
    plat::send_command(vs, ids::kExit, plat::kButtonClicked);
  });
  plat::send_command(pure_window_, ids::kRecvFiles, plat::kButtonClicked);
  ASSERT_TRUE(guitest::WaitForConnection(pure_window_, 60000));
  ASSERT_TRUE(WaitUntil([&] { return !plat::is_window(vs_window_); }, 10000));
  EXPECT_TRUE(busy_when_closed) << "the close came while the receive ran";
  EXPECT_TRUE(open_when_closed);
  EXPECT_FALSE(plat::quit_posted()) << "one window is left";

  EXPECT_EQ(testfiles::ReadBytes(dir_ / "pure" / "slow.bin"), slow);
  ASSERT_TRUE(plat::is_window(pure_window_));
  EXPECT_TRUE(WindowConnected(&guitest::StateOf(pure_window_)));
  EXPECT_EQ(plat::get_text(pure_window_), std::string("KORVEL ") + pure_.host());
  // It still lists its server.
  testfiles::WriteBytes(fs::path(pure_.local_root()) / "later.txt", "later");
  ASSERT_TRUE(guitest::RunCommand(pure_window_, ids::kRemoteRefresh, plat::kButtonClicked));
  EXPECT_TRUE(Lists(pure_window_, ids::kRemoteFileList, "later.txt"));
}

// Both windows receive at the same time, each on its own connection's thread; Cancel in the
// vsftpd window ends its receive within two seconds (nothing under the name) while the pure-ftpd
// window's goes on to its end, whole; no event is handled inside another meanwhile.
TEST_F(NewWindowDesktop, BothTransferAtOnceAndACancelInOneLeavesTheOther) {
  const std::string big = Pattern(kBigFile, 6), longer = Pattern(kLongFile, 7);
  testfiles::WriteBytes(fs::path(vsftpd_.local_root()) / "big.bin", big);
  testfiles::WriteBytes(fs::path(pure_.local_root()) / "long.bin", longer);
  ASSERT_NO_FATAL_FAILURE(LogOn(vs_window_));
  ASSERT_NO_FATAL_FAILURE(LogOn(pure_window_));
  Select(vs_window_, ids::kRemoteFileList, "big.bin");
  Select(pure_window_, ids::kRemoteFileList, "long.bin");
  MainWindow& vs = guitest::StateOf(vs_window_);
  MainWindow& pure = guitest::StateOf(pure_window_);

  plat::reset_deepest_event_loop();
  plat::send_command(vs_window_, ids::kRecvFiles, plat::kButtonClicked);
  plat::send_command(pure_window_, ids::kRecvFiles, plat::kButtonClicked);
  EXPECT_TRUE(WindowBusy(&vs)) << "the arrow returned at once, the receive running";
  EXPECT_TRUE(WindowBusy(&pure));
  // Data arrives in both folders while both are busy: the two receives run at once.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return FolderBytes(dir_ / "vs") > 256 * 1024 && FolderBytes(dir_ / "pure") > 256 * 1024;
      },
      20000))
      << FolderBytes(dir_ / "vs") << " and " << FolderBytes(dir_ / "pure");
  ASSERT_TRUE(WindowBusy(&vs));
  ASSERT_TRUE(WindowBusy(&pure)) << "the long receive ended before the cancel";

  const auto pressed = std::chrono::steady_clock::now();
  plat::send_command(vs_window_, ids::kCancel, plat::kButtonClicked);
  ASSERT_TRUE(guitest::WaitForConnection(vs_window_, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2));
  EXPECT_TRUE(WindowBusy(&pure)) << "the other receive goes on";
  EXPECT_FALSE(fs::exists(dir_ / "vs" / "big.bin")) << "a cancelled receive is no file";

  ASSERT_TRUE(guitest::WaitForConnection(pure_window_, 60000));
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "pure" / "long.bin"), longer);
  EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";
  // Both still logged on; the cancelled one takes its next command.
  EXPECT_TRUE(WindowConnected(&vs));
  EXPECT_TRUE(WindowConnected(&pure));
  ASSERT_TRUE(guitest::RunCommand(vs_window_, ids::kRemoteRefresh, plat::kButtonClicked));
  EXPECT_TRUE(Lists(vs_window_, ids::kRemoteFileList, "big.bin"));
}

// The program has one folder queue, its workers logged on to the server of the window it runs
// for: while it receives the vsftpd window's folder, the pure-ftpd window's folder is refused
// with a line (its files would be asked of the other server); once the queue has ended, the
// pure-ftpd window's folder goes through it from its own server.
TEST_F(NewWindowDesktop, TheFolderQueueWorksForOneWindowAtATime) {
  const fs::path vs_tree = fs::path(vsftpd_.local_root()) / "vtree";
  const fs::path pure_tree = fs::path(pure_.local_root()) / "ptree";
  fs::create_directories(vs_tree);
  fs::create_directories(pure_tree);
  testfiles::WriteBytes(vs_tree / "big.bin", Pattern(kBigFile, 8));
  const std::string small = Pattern(kFile, 9);
  testfiles::WriteBytes(pure_tree / "p.bin", small);
  ASSERT_NO_FATAL_FAILURE(LogOn(vs_window_));
  ASSERT_NO_FATAL_FAILURE(LogOn(pure_window_));

  Select(vs_window_, ids::kRemoteDirList, "vtree");
  plat::send_command(vs_window_, ids::kRecvFiles, plat::kButtonClicked);
  ASSERT_TRUE(WaitUntil([&] { return FolderBytes(dir_ / "vs" / "vtree") > 0; }, 20000));
  ASSERT_EQ(PaneQueueMainWindow(), vs_window_);

  auto logged = [this](const std::string& text) {
    for (const std::string& line : guitest::StateOf(pure_window_).log().lines)
      if (line == text) return true;
    return false;
  };
  Select(pure_window_, ids::kRemoteDirList, "ptree");
  ASSERT_TRUE(guitest::RunCommand(pure_window_, ids::kRecvFiles, plat::kButtonClicked));
  EXPECT_TRUE(logged("Busy!! The queue works for another window; folder(s) ignored."));
  ASSERT_NE(PaneQueue(), nullptr);
  EXPECT_EQ(PaneQueue()->Summary().files, 1u) << "nothing of the other window's was queued";
  EXPECT_FALSE(fs::exists(dir_ / "pure" / "ptree"));

  ClosePaneQueue();  // the vsftpd window's run ends (cancelled)
  Select(pure_window_, ids::kRemoteDirList, "ptree");
  ASSERT_TRUE(guitest::RunCommand(pure_window_, ids::kRecvFiles, plat::kButtonClicked));
  EXPECT_EQ(PaneQueueMainWindow(), pure_window_);
  WaitForPaneQueue();
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "pure" / "ptree" / "p.bin"), small);
  ClosePaneQueue();
}

// Closing a window the queue does not work for leaves the queue's run going; closing the one it
// works for ends it, and with the last window the program.
TEST_F(NewWindowDesktop, ClosingAWindowEndsTheQueueOnlyWhenItWorksForIt) {
  const fs::path vs_tree = fs::path(vsftpd_.local_root()) / "vtree";
  fs::create_directories(vs_tree);
  testfiles::WriteBytes(vs_tree / "big.bin", Pattern(kBigFile, 10));
  ASSERT_NO_FATAL_FAILURE(LogOn(vs_window_));
  ASSERT_NO_FATAL_FAILURE(LogOn(pure_window_));
  Select(vs_window_, ids::kRemoteDirList, "vtree");
  plat::send_command(vs_window_, ids::kRecvFiles, plat::kButtonClicked);
  const fs::path got = dir_ / "vs" / "vtree";
  ASSERT_TRUE(WaitUntil([&] { return FolderBytes(got) > 0; }, 20000));

  plat::send_command(pure_window_, ids::kExit, plat::kButtonClicked);
  ASSERT_TRUE(WaitUntil([&] { return !plat::is_window(pure_window_); }, 10000));
  EXPECT_EQ(PaneQueueMainWindow(), vs_window_) << "the queue goes on";
  const std::uintmax_t then = FolderBytes(got);
  EXPECT_TRUE(WaitUntil([&] { return FolderBytes(got) > then + 256 * 1024; }, 10000))
      << "still receiving: " << FolderBytes(got) << " after " << then;

  plat::send_command(vs_window_, ids::kExit, plat::kButtonClicked);
  ASSERT_TRUE(WaitUntil([&] { return !plat::is_window(vs_window_); }, 10000));
  EXPECT_TRUE(WaitUntil([] { return PaneQueue() == nullptr; }, 5000)) << "the queue ended";
  EXPECT_TRUE(plat::quit_posted());
  EXPECT_FALSE(fs::exists(got / "big.bin")) << "cut short: no file under its name";
}

}  // namespace
