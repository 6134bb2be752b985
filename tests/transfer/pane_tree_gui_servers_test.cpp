// Folders through the panes against vsftpd: a remote folder selected in the remote directory
// list and received with "<--", then sent back with "-->" from the local directory list; the
// trees (nested folders, names with blanks and non-ASCII bytes, an empty folder, a 0-byte file)
// arrive byte-exact, over the queue's extra sessions, while the main session stays logged on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/transfer/transfer_queue.h"
#include "gui/panes/pane_tree_transfers.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/queue_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/real_ftp_servers.h"
#include "support/server_window_fixture.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

const std::string kOdd = "caf\xe9 \xe4\xb8\xad\xe6\x96\x87";

std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(root))
    m[fs::relative(e.path(), root).native()] =
        e.is_directory() ? "/" : testfiles::ReadBytes(e.path());
  return m;
}

void MakeTree(const fs::path& root) {
  fs::create_directories(root / "a dir" / "deeper");
  fs::create_directories(root / "empty");
  fs::create_directories(root / kOdd);
  testfiles::WriteBytes(root / "zero", "");
  testfiles::WriteBytes(root / "top.txt", "top\r\n");
  testfiles::WriteBytes(root / "a dir" / "deeper" / "leaf.bin", std::string(300000, '\x7f'));
  testfiles::WriteBytes(root / kOdd / (kOdd + ".txt"), "odd");
  for (int i = 0; i < 20; ++i)
    testfiles::WriteBytes(root / "a dir" / ("n" + std::to_string(i)), std::to_string(i));
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::all);
  fs::permissions(root, fs::perms::all);
}

class PaneTreeTransfers : public ftptest::ServerWindowTest {
 protected:
  void SetUp() override {
    ServerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = testdirs::NewDir("pane-tree");
    fs::create_directories(local_ / "config");
    setenv("XDG_CONFIG_HOME", (local_ / "config").c_str(), 1);
    old_dir_ = fs::current_path();
    ResetProgramState(local_);
    g_program.profile.password = ftptest::kLocalPassword;
    fs::permissions(remote_, fs::perms::all);
  }
  void TearDown() override {
    ClosePaneQueue();
    plat::script_clear();
    if (HasFailure())
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
    ServerWindowTest::TearDown();
    if (!old_dir_.empty()) fs::current_path(old_dir_);
  }
  // Logs on with the panes in these folders, selects `name` in the directory list `list_id`
  // and presses `button`; waits for the queue.
  void MoveFolder(const fs::path& local_dir, const fs::path& remote_dir, int list_id,
                  const std::string& name, int button) {
    g_program.profile.local_dir = local_dir.string();
    g_program.profile.remote_dir = remote_dir.string();
    SaveProfile(g_program.store, g_program.profile);
    if (!plat::is_window(main_)) {
      ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    }
    ASSERT_NO_FATAL_FAILURE(LogOn(g_program.profile.password));
    const plat::Hwnd list = plat::item(main_, list_id);
    const int at = plat::list_find_exact(list, name);
    ASSERT_GE(at, 0) << name;
    plat::list_set_sel(list, -1, false);
    plat::list_set_sel(list, at, true);
    plat::reset_deepest_event_loop();
    EXPECT_TRUE(ClickAndWait(button));
    WaitForPaneQueue();
    // The trees were read and the files moved with no event handled inside a wait.
    EXPECT_EQ(plat::deepest_event_loop(), 1);
    EXPECT_TRUE(guitest::WaitForConnection(main_));  // the panes listed again after the queue
    EXPECT_EQ(Session().conn.connected, 1);          // the browsing session stayed on
    EXPECT_TRUE(ClickAndWait(ids::kConnect));        // disconnect
  }
  // The server again, at `bytes_per_second` a connection, with a folder "slow" of `files` files of
  // 1 MiB; logs on with the panes at `got` and the remote root and presses "<--" on "slow". Returns
  // once every connection of the queue is moving bytes.
  void StartSlowQueue(const fs::path& got, int files, int moving) {
    server_.Stop();
    server_.set_max_rate(64 * 1024);  // each file takes seconds
    std::string why;
    ASSERT_TRUE(server_.Start(why)) << why;
    remote_ = server_.local_root();
    g_program.profile.port = server_.port();
    fs::create_directories(remote_ / "slow");
    for (int i = 0; i < files; ++i)
      testfiles::WriteBytes(remote_ / "slow" / ("f" + std::to_string(i)),
                            std::string(1 << 20, 's'));
    for (const auto& e : fs::recursive_directory_iterator(remote_))
      fs::permissions(e.path(), fs::perms::all);
    fs::permissions(remote_, fs::perms::all);
    fs::create_directories(got);
    g_program.profile.local_dir = got.string();
    g_program.profile.remote_dir = remote_.string();
    SaveProfile(g_program.store, g_program.profile);
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    ASSERT_NO_FATAL_FAILURE(LogOn(g_program.profile.password));
    const plat::Hwnd list = plat::item(main_, ids::kRemoteDirList);
    const int at = plat::list_find_exact(list, "slow");
    ASSERT_GE(at, 0);
    plat::list_set_sel(list, -1, false);
    plat::list_set_sel(list, at, true);
    plat::reset_deepest_event_loop();
    ASSERT_TRUE(ClickAndWait(ids::kRecvFiles));  // the tree was read on the window's connection
    ASSERT_NE(PaneQueue(), nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto count_moving = [] {
      int n = 0;
      for (const QueueItem& i : PaneQueue()->items()) n += i.bytes_done > 0 ? 1 : 0;
      return n;
    };
    while (count_moving() < moving && std::chrono::steady_clock::now() < until)
      plat::wait_events(20);
    ASSERT_EQ(count_moving(), moving);
  }
  fs::path local_, old_dir_;
};

TEST_F(PaneTreeTransfers, AFolderIsReceivedAndSentWholeThroughTheQueue) {
  MakeTree(remote_ / "site");
  const auto expected = TreeOf(remote_ / "site");
  const fs::path got = local_ / "got";
  fs::create_directories(got);
  MoveFolder(got, remote_, ids::kRemoteDirList, "site", ids::kRecvFiles);
  EXPECT_EQ(TreeOf(got / "site"), expected);
  ASSERT_NE(PaneQueue(), nullptr);
  EXPECT_TRUE(PaneQueue()->Summary().all_succeeded());
  EXPECT_EQ(PaneQueue()->Summary().files, 24u);

  // The queue window lists every item (5 folders, 24 files) as done.
  OpenPaneQueueWindow(main_);
  const plat::Hwnd lines = plat::item(PaneQueueWindow(), kQueueListId);
  ASSERT_EQ(plat::list_count(lines), 29);
  for (int i = 0; i < 29; ++i)
    EXPECT_NE(plat::list_text(lines, i).find("\t完成"), std::string::npos) << i;

  const fs::path up = remote_ / "up";
  fs::create_directories(up);
  fs::permissions(up, fs::perms::all);
  MoveFolder(got, up, ids::kLocalDirList, "site", ids::kSendFiles);
  EXPECT_EQ(TreeOf(up / "site"), expected);
  EXPECT_TRUE(PaneQueue()->Summary().all_succeeded());
}

// The panes' folder receive reduces the server's names as -r does: the selected folder's own
// name too; a folder name with a backslash is a failed item, not a folder.
TEST_F(PaneTreeTransfers, ServerNamesAreReducedOrRefusedAsInATree) {
  const fs::path top = remote_ / "-top";
  fs::create_directories(top / "a\\b");
  testfiles::WriteBytes(top / "bell\x07", "bell");
  testfiles::WriteBytes(top / "e\x1b[31mred", "red");
  testfiles::WriteBytes(top / "a\\b" / "inner", "inner");
  for (const auto& e : fs::recursive_directory_iterator(top))
    fs::permissions(e.path(), fs::perms::all);
  fs::permissions(top, fs::perms::all);
  const fs::path got = local_ / "got";
  fs::create_directories(got);
  MoveFolder(got, remote_, ids::kRemoteDirList, "-top", ids::kRecvFiles);
  const std::map<std::string, std::string> want = {
      {"_top", "/"}, {"_top/bell_", "bell"}, {"_top/e_[31mred", "red"}};
  EXPECT_EQ(TreeOf(got), want);
  ASSERT_NE(PaneQueue(), nullptr);
  const QueueSummary s = PaneQueue()->Summary();
  EXPECT_EQ(s.done, 2u);
  EXPECT_EQ(s.folders_failed, 1u);
  bool refused = false;
  for (const QueueItem& i : PaneQueue()->items())
    refused = refused || (i.state == QueueItemState::kFailed &&
                          i.reason.find("refused: a folder name with a") == 0);
  EXPECT_TRUE(refused);
}

TEST_F(PaneTreeTransfers, AFailedFileKeepsItsReasonAndRetryFetchesIt) {
  MakeTree(remote_ / "site");
  const fs::path secret = remote_ / "site" / "a dir" / "n7";
  fs::permissions(secret, fs::perms::none);
  const fs::path got = local_ / "got";
  fs::create_directories(got);
  MoveFolder(got, remote_, ids::kRemoteDirList, "site", ids::kRecvFiles);
  ASSERT_NE(PaneQueue(), nullptr);
  EXPECT_EQ(PaneQueue()->Summary().failed, 1u);
  EXPECT_FALSE(fs::exists(got / "site" / "a dir" / "n7"));
  const QueueItem* failed = nullptr;
  for (const QueueItem& i : PaneQueue()->items())
    if (i.state == QueueItemState::kFailed) failed = &i;
  ASSERT_NE(failed, nullptr);
  EXPECT_NE(failed->reason.find("550"), std::string::npos) << failed->reason;

  // The server lets it be read now: Retry in the queue window fetches it over the queue's
  // sessions, which stayed logged on while the main one was closed.
  fs::permissions(secret, fs::perms::all);
  OpenPaneQueueWindow(main_);
  plat::send_command(PaneQueueWindow(), kQueueRetryId, plat::kButtonClicked);
  WaitForPaneQueue();
  EXPECT_EQ(testfiles::ReadBytes(got / "site" / "a dir" / "n7"), "7");
  EXPECT_TRUE(PaneQueue()->Summary().all_succeeded());
}

// "Cancel all" in the queue window stops every connection of the queue through its stop token:
// the run is over within a second, each file begun kept as NAME.part, the main window's own
// connection untouched.
TEST_F(PaneTreeTransfers, CancelAllInTheQueueWindowEndsEveryConnectionWithinASecond) {
  const fs::path got = local_ / "got";
  ASSERT_NO_FATAL_FAILURE(StartSlowQueue(got, 6, 4));  // PARALLEL 4: two files wait
  const auto pressed = std::chrono::steady_clock::now();
  plat::send_command(PaneQueueWindow(), kQueueCancelAllId, plat::kButtonClicked);
  while (PaneQueue()->Summary().running != 0 &&
         std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5))
    plat::wait_events(10);
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
  WaitForPaneQueue();
  const QueueSummary s = PaneQueue()->Summary();
  EXPECT_EQ(s.cancelled, 6u);
  EXPECT_EQ(s.done, 0u);
  int parts = 0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(fs::exists(got / "slow" / ("f" + std::to_string(i))));
    parts += fs::exists(got / "slow" / ("f" + std::to_string(i) + ".part")) ? 1 : 0;
  }
  EXPECT_EQ(parts, 4);
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  EXPECT_EQ(Session().conn.connected, 1);  // the browsing connection stayed on
  bool summary = false;
  for (const std::string& line : g_program.log.lines)
    summary = summary || line.rfind("queue: 0 of 6 files done", 0) == 0;
  EXPECT_TRUE(summary);
  EXPECT_EQ(plat::deepest_event_loop(), 1);  // no event was handled inside a wait
}

// The main window closes while the queue moves files: every connection of the queue is stopped
// and gone at once, the window closes within a second, and what had begun is kept as NAME.part.
TEST_F(PaneTreeTransfers, ClosingTheMainWindowWhileTheQueueRunsEndsItAtOnce) {
  const fs::path got = local_ / "got";
  ASSERT_NO_FATAL_FAILURE(StartSlowQueue(got, 4, 4));
  const auto pressed = std::chrono::steady_clock::now();
  plat::send_command(main_, ids::kExit, plat::kButtonClicked);
  EXPECT_EQ(PaneQueue(), nullptr);  // ended at once
  while (plat::is_window(main_) &&
         std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5))
    plat::wait_events(10);
  EXPECT_FALSE(plat::is_window(main_));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
  EXPECT_EQ(plat::run_message_loop(), 0);  // takes the quit message the close posted
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(fs::exists(got / "slow" / ("f" + std::to_string(i))));
    EXPECT_TRUE(fs::exists(got / "slow" / ("f" + std::to_string(i) + ".part")));
  }
  bool summary = false;
  for (const std::string& line : g_program.log.lines)
    summary = summary || line.rfind("queue: 0 of 4 files done", 0) == 0;
  EXPECT_TRUE(summary);
  EXPECT_EQ(plat::deepest_event_loop(), 1);
}

// After a connection to another server the queue's idle workers, logged on to the first one,
// are not handed the new server's files: a new queue logs on where the panes are.
TEST_F(PaneTreeTransfers, AQueueAfterConnectingElsewhereUsesTheNewServer) {
  ftptest::RealFtpServer other(ftptest::RealFtpServer::Kind::Vsftpd);
  std::string error;
  ASSERT_TRUE(other.Start(error)) << error;
  const fs::path other_root = other.local_root();
  ASSERT_NE(other_root, remote_);
  for (const fs::path& root : {remote_, other_root}) {
    fs::create_directories(root / "site");
    fs::permissions(root / "site", fs::perms::all);
  }
  testfiles::WriteBytes(remote_ / "site" / "f", "first");
  testfiles::WriteBytes(other_root / "site" / "g", "other");
  const fs::path got = local_ / "got";
  fs::create_directories(got);
  MoveFolder(got, remote_, ids::kRemoteDirList, "site", ids::kRecvFiles);
  EXPECT_EQ(testfiles::ReadBytes(got / "site" / "f"), "first");

  // Both servers serve the same disk, so the file would come either way: the log shows where
  // the queue logged on.
  g_program.profile.name = "other vsftpd";
  g_program.profile.port = other.port();
  const fs::path got2 = local_ / "got2";
  fs::create_directories(got2);
  g_program.log = MessageLog{};
  MoveFolder(got2, other_root, ids::kRemoteDirList, "site", ids::kRecvFiles);
  EXPECT_EQ(testfiles::ReadBytes(got2 / "site" / "g"), "other");
  EXPECT_NE(std::find(g_program.log.lines.begin(), g_program.log.lines.end(),
                      "queue: logging on connection 1"),
            g_program.log.lines.end());
  ASSERT_NE(PaneQueue(), nullptr);
  EXPECT_TRUE(PaneQueue()->Summary().all_succeeded());
}

// The program closes while a worker waits for the target-exists question (the dialog's own
// event loop runs the close): the queue ends only after the question returned, the workers log
// off, and the old file stays.
TEST_F(PaneTreeTransfers, ClosingDuringTheExistsQuestionEndsTheQueueAfterIt) {
  fs::create_directories(remote_ / "site");
  fs::permissions(remote_ / "site", fs::perms::all);
  testfiles::WriteBytes(remote_ / "site" / "f", "new");
  const fs::path got = local_ / "got";
  fs::create_directories(got / "site");
  testfiles::WriteBytes(got / "site" / "f", "old");
  g_program.profile.local_dir = got.string();
  g_program.profile.remote_dir = remote_.string();
  SaveProfile(g_program.store, g_program.profile);
  ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
  ASSERT_NO_FATAL_FAILURE(LogOn(g_program.profile.password));
  bool closed = false;
  plat::ScriptedAnswer answer;
  answer.expect = "DLG_TARGET_EXISTS";
  answer.before_press = [&](plat::Hwnd) {
    ClosePaneQueue();
    closed = true;
    EXPECT_NE(PaneQueue(), nullptr);  // still used below this call
  };
  answer.press = plat::kIdCancel;
  plat::script_push(answer);
  const plat::Hwnd list = plat::item(main_, ids::kRemoteDirList);
  const int at = plat::list_find_exact(list, "site");
  ASSERT_GE(at, 0);
  plat::list_set_sel(list, -1, false);
  plat::list_set_sel(list, at, true);
  EXPECT_TRUE(ClickAndWait(ids::kRecvFiles));
  WaitForPaneQueue();
  EXPECT_TRUE(closed);
  EXPECT_EQ(PaneQueue(), nullptr);  // ended once the question returned
  EXPECT_EQ(testfiles::ReadBytes(got / "site" / "f"), "old");
}

}  // namespace
