// Drag and drop between KORVEL and a second program on a real X desktop (Xvfb with openbox),
// with the pointer moved by xdotool, against a real vsftpd on 127.0.0.1. The second program is
// a plain Qt window standing in for a file manager: it offers its files as file URLs and copies
// the files dropped on it into its folder. Files dragged from it onto the remote pane are sent;
// remote files dragged to it arrive in its folder; remote files dragged onto the local pane are
// received into the local folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/child_process.h"
#include "support/desktop_session.h"
#include "support/real_ftp_servers.h"
#include "support/server_window_fixture.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;
using desktoptest::Desktop;
using desktoptest::WaitUntil;

namespace {

constexpr int kTransferWaitMs = 20000;
constexpr int kDragWatchTimer = 1;
constexpr int kDragWatchMs = 10;

class DragAndDrop : public ftptest::ServerWindowTest {
 protected:
  void SetUp() override {
    ServerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = testdirs::NewDir("dnd");
    for (const char* sub : {"work", "peer", "offer"}) fs::create_directories(dir_ / sub);
    testfiles::WriteBytes(remote_ / "remote.txt", "from the server\n");

    ResetProgramState(dir_);
    g_program.settings.doupdate = 1;
    g_program.profile.remote_dir = remote_.string();
    g_program.profile.local_dir = (dir_ / "work").string();
    SaveProfile(g_program.store, g_program.profile);

    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    plat::show_window(main_, plat::ShowCmd::Normal);
    ASSERT_NO_FATAL_FAILURE(LogOn(ftptest::kLocalPassword));
    ASSERT_TRUE(WaitUntil([this] {
      return plat::is_visible(main_) && !ViewableId("^KORVEL").empty();
    })) << Desktop().log_text();
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
      std::fprintf(stderr, "peer: %s\n", testfiles::ReadBytes(dir_ / "peer.log").c_str());
      std::fprintf(stderr, "xdotool: %s\n", testfiles::ReadBytes(dir_ / "xdotool.log").c_str());
    }
    for (pid_t pid : {xdotool_, peer_}) testproc::Stop(pid);
    if (plat::is_window(watch_)) plat::destroy_window(watch_);
    ServerWindowTest::TearDown();
  }

  // The id of the one viewable window whose title matches, "" while there is none.
  static std::string ViewableId(const std::string& title) {
    std::string out;
    if (Desktop().RunClient({"xdotool", "search", "--onlyvisible", "--name", title}, &out) != 0)
      return "";
    std::istringstream in(out);
    std::string id;
    in >> id;
    return id;
  }

  // The second window, offering `offer`; waits until the window manager shows it.
  void StartPeer(const std::vector<std::string>& offer = {}) {
    testproc::Spawn s;
    s.argv = {DND_PEER, "KORVEL test peer", (dir_ / "peer").string()};
    s.argv.insert(s.argv.end(), offer.begin(), offer.end());
    s.env = Desktop().Env();
    s.env.push_back("QT_QPA_PLATFORM=xcb");
    s.log_path = (dir_ / "peer.log").string();
    peer_ = testproc::Start(s);
    ASSERT_GT(peer_, 0);
    ASSERT_TRUE(WaitUntil([this] {
      return !(peer_id_ = ViewableId("^KORVEL test peer$")).empty();
    })) << Desktop().log_text();
  }
  // xdotool with these commands, running while this process goes on handling its events.
  void Pointer(std::vector<std::string> commands) {
    testproc::Stop(xdotool_);
    testproc::Spawn s;
    s.argv = {"xdotool"};
    s.argv.insert(s.argv.end(), commands.begin(), commands.end());
    s.env = Desktop().Env();
    s.log_path = (dir_ / "xdotool.log").string();
    xdotool_ = testproc::Start(s);
    ASSERT_GT(xdotool_, 0);
  }
  // The next pointer commands as soon as a drag out of KORVEL runs (its files are fetched
  // first): checked by a timer, which also fires inside the drag's own event loop.
  void WhenDragging(std::vector<std::string> commands) {
    then_ = std::move(commands);
    plat::WindowSpec desc;
    desc.class_name = "KORVELTESTWATCH";
    desc.proc = [this](plat::Hwnd h, const plat::Message& m) {
      if (m.type != plat::Msg::Timer || !plat::drag_active() || then_.empty()) return false;
      plat::kill_timer(h, kDragWatchTimer);
      Pointer(std::exchange(then_, {}));
      return true;
    };
    watch_ = plat::create_window(desc);
    plat::set_timer(watch_, kDragWatchTimer, kDragWatchMs);
  }
  // Screen coordinates of a point inside a control of the main window.
  std::vector<std::string> At(int id, int x, int y) const {
    plat::screen_from_client(plat::item(main_, id), x, y);
    return {"mousemove", std::to_string(x), std::to_string(y)};
  }
  // Selects the remote entry and returns the client point of its row.
  std::pair<int, int> SelectRemote(const std::string& name) {
    const plat::Hwnd list = plat::item(main_, ids::kRemoteFileList);
    int row = -1;
    for (int i = 0; i < plat::list_count(list); ++i) {
      std::string entry;
      GetListEntryName(list, entry, i);
      if (entry == name) row = i;
    }
    EXPECT_EQ(row, 0) << "the only file is the first row";
    plat::list_set_cur_sel(list, row);
    return {20, 8};
  }
  static std::vector<std::string> Join(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  fs::path dir_;
  plat::Hwnd watch_ = plat::kNoWindow;
  pid_t peer_ = -1, xdotool_ = -1;
  std::string peer_id_;
  std::vector<std::string> then_;
};

// A press, then steps beyond the drag distance, so a drag starts where the press was. The
// pauses keep the steps apart: motion events that arrive together are merged into one.
const std::vector<std::string> kPressAndPull = {
    "mousedown", "1", "sleep", "0.2", "mousemove_relative", "--",
    "15",        "0", "sleep", "0.2", "mousemove_relative", "--",
    "15",        "0", "sleep", "0.2", "mousemove_relative", "--",
    "15",        "0"};
// Arrived over the target: a few small steps (each one a position the target answers), then
// the release. The pauses give the target's answers time to come back before the drop.
const std::vector<std::string> kHoverAndRelease = {"mousemove_relative",
                                                   "--",
                                                   "4",
                                                   "4",
                                                   "sleep",
                                                   "0.3",
                                                   "mousemove_relative",
                                                   "--",
                                                   "4",
                                                   "4",
                                                   "sleep",
                                                   "0.3",
                                                   "mouseup",
                                                   "1"};

TEST_F(DragAndDrop, FilesFromTheFileManagerDroppedOnTheRemotePaneAreSent) {
  testfiles::WriteBytes(dir_ / "offer" / "dropped.txt", "dragged from the file manager\n");
  StartPeer({(dir_ / "offer" / "dropped.txt").string()});
  Pointer(Join(Join({"mousemove", "--window", peer_id_, "150", "150"}, kPressAndPull),
               Join(At(ids::kRemoteFileList, 100, 60), kHoverAndRelease)));
  ASSERT_TRUE(WaitUntil(
      [this] {
        return testfiles::ReadBytes(remote_ / "dropped.txt") == "dragged from the file manager\n";
      },
      kTransferWaitMs))
      << Desktop().log_text();
}

TEST_F(DragAndDrop, RemoteFilesDraggedToTheFileManagerArriveInItsFolder) {
  StartPeer();
  const auto [x, y] = SelectRemote("remote.txt");
  WhenDragging(Join({"mousemove", "--window", peer_id_, "150", "150"}, kHoverAndRelease));
  Pointer(Join(At(ids::kRemoteFileList, x, y), kPressAndPull));
  ASSERT_TRUE(WaitUntil(
      [this] { return testfiles::ReadBytes(dir_ / "peer" / "remote.txt") == "from the server\n"; },
      kTransferWaitMs))
      << Desktop().log_text();
}

TEST_F(DragAndDrop, RemoteFilesDraggedOntoTheLocalPaneAreReceivedThere) {
  const auto [x, y] = SelectRemote("remote.txt");
  WhenDragging(Join(At(ids::kLocalFileList, 60, 60), kHoverAndRelease));
  Pointer(Join(At(ids::kRemoteFileList, x, y), kPressAndPull));
  ASSERT_TRUE(WaitUntil(
      [this] { return testfiles::ReadBytes(dir_ / "work" / "remote.txt") == "from the server\n"; },
      kTransferWaitMs));
  // The copy is put there on the window's connection; the pane is filled when that is done.
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  EXPECT_GE(plat::list_find_exact(plat::item(main_, ids::kLocalFileList), "remote.txt"), 0);
}

}  // namespace
