// "<--" on a real main window against the scripted server: a receive that fails after a 226
// (fewer bytes than the listing gave) stops the multi-file loop, plays the error cue once, keeps
// the old file and the partial data, and is not recorded as a successful transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/sound_cues.h"
#include "gui/dialogs/progress.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/pane_transfers.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/scripted_connection.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

class PaneReceive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("pane-receive");
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    ftptest::ResetTransferTestState();
    ResetPaneLists();
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.bell = 1;
    g_program.profile.host = "127.0.0.1";
    g_program.profile.timeout = 10;
    g_program.profile.passive = 1;
    main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
  }
  void TearDown() override {
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    server_.Stop();
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    fs::current_path(old_dir_);
  }
  // The window's connection logged on to the scripted server (its script begun with
  // guitest::ScriptLogOn), the local pane showing the test's folder.
  void LogOn() {
    ASSERT_TRUE(guitest::LogOnToScriptedServer(main_, server_)) << server_.failure();
    guitest::StateOf(main_).local_folder = dir_.string();
  }
  // The arrow's receive of the selected files, until the window is idle again.
  void ReceiveSelected() {
    RecvSelectedFiles(main_);
    EXPECT_TRUE(guitest::WaitForConnection(main_));
  }
  void Serve(const std::string& name, const std::string& bytes) {
    server_.Expect("RETR " + name).Reply("150 go").DataAccept().DataSend(bytes).DataClose();
    server_.Reply("226 done");
  }

  ScriptedFtpServer server_;
  fs::path dir_, old_dir_;
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(PaneReceive, AFailureAfter226StopsTheLoopAndKeepsTheOldFile) {
  testfiles::WriteBytes(dir_ / "beta.dat", "the old beta");
  guitest::ScriptLogOn(server_);
  server_.Expect("TYPE I").Reply("200 ok");
  server_.Expect("PASV").ReplyPassive();
  Serve("alpha.dat", std::string(300, 'a'));
  server_.Expect("PASV").ReplyPassive();
  Serve("beta.dat", std::string(1000, 'b'));  // the listing said 4000
  ASSERT_NO_FATAL_FAILURE(LogOn());

  const plat::Hwnd remote = plat::item(main_, ids::kRemoteFileList);
  plat::list_clear(remote);
  plat::list_add(remote, "alpha.dat", 300);
  plat::list_add(remote, "beta.dat", 4000);
  plat::list_add(remote, "gamma.dat", 10);
  for (int i = 0; i < 3; ++i) plat::list_set_sel(remote, i, true);
  const unsigned cues = ErrorCuesPlayed();
  ReceiveSelected();

  EXPECT_TRUE(server_.WaitDone(5000));
  EXPECT_EQ(server_.failure(), "");
  for (const std::string& line : server_.received()) EXPECT_NE(line, "RETR gamma.dat");
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "alpha.dat"), std::string(300, 'a'));
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "beta.dat"), "the old beta");
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "beta.dat.part"), std::string(1000, 'b'));
  EXPECT_FALSE(fs::exists(dir_ / "gamma.dat"));
  EXPECT_EQ(ErrorCuesPlayed(), cues + 1);

  // The transfer log: alpha as done, beta only as failed.
  std::ifstream log(dir_ / "KORVEL.LOG");
  std::string line;
  int alpha = 0, beta_failed = 0, beta_done = 0;
  while (std::getline(log, line)) {
    if (line.find("alpha.dat") != std::string::npos) ++alpha;
    if (line.find("beta.dat") == std::string::npos) continue;
    ++(line.find(" FAILED") != std::string::npos ? beta_failed : beta_done);
  }
  EXPECT_EQ(alpha, 1);
  EXPECT_EQ(beta_failed, 1);
  EXPECT_EQ(beta_done, 0);
  EXPECT_EQ(guitest::WindowSession(main_).conn.busy, 0);
}

// A symbolic link listed as a file (VLINK 0) gives the link's own size: a receive of it gets the
// target's bytes, here fewer, and succeeds; a plain file's listed size is still what it expects.
TEST_F(PaneReceive, ALinkEntryCarriesNoSizeToCheck) {
  g_program.settings.vlink = 0;
  g_program.profile.host_type = host::kUnix;
  guitest::ScriptLogOn(server_);
  server_.Expect("PWD").Reply("257 \"/\"").Expect("PASV").ReplyPassive().Expect("LIST");
  server_.Reply("150 listing").DataAccept();
  server_.DataSend(
      "lrwxrwxrwx   1 ftp      ftp            29 Feb  1 10:00 link.txt -> "
      "a-rather-long-target-name.txt\r\n"
      "-rw-r--r--   1 ftp      ftp             5 Feb  1 10:00 plain.txt\r\n");
  server_.DataClose().Reply("226 done");
  server_.Expect("TYPE I").Reply("200 ok");
  server_.Expect("PASV").ReplyPassive();
  Serve("link.txt", "hi");
  server_.Expect("PASV").ReplyPassive();
  Serve("plain.txt", "123");  // the listing said 5
  ASSERT_NO_FATAL_FAILURE(LogOn());
  guitest::WindowSession(main_).caps.probed = 1;
  DoDirList(main_, 0);
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  const plat::Hwnd remote = plat::item(main_, ids::kRemoteFileList);
  ASSERT_EQ(plat::list_count(remote), 2);
  for (int i = 0; i < 2; ++i) plat::list_set_sel(remote, i, true);
  const unsigned cues = ErrorCuesPlayed();
  ReceiveSelected();

  EXPECT_TRUE(server_.WaitDone(5000));
  EXPECT_EQ(server_.failure(), "");
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "link.txt"), "hi");
  EXPECT_FALSE(fs::exists(dir_ / "link.txt.part"));
  EXPECT_FALSE(fs::exists(dir_ / "plain.txt"));
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "plain.txt.part"), "123");
  EXPECT_EQ(ErrorCuesPlayed(), cues + 1);
}

// Listed names that reach for other folders are received into the local folder, under names
// that replace nothing: an existing file keeps its content, and two such names stay two files.
TEST_F(PaneReceive, NamesThatNameOtherFoldersStayInTheFolder) {
  fs::create_directories(dir_ / "work");
  testfiles::WriteBytes(dir_ / "work" / "up.txt", "mine");
  const struct {
    const char* remote;
    const char* local;
  } rows[] = {
      {"../up.txt", "up000.txt"}, {"sub/up.txt", "up001.txt"}, {"z\\..\\..\\up.txt", "up002.txt"}};
  guitest::ScriptLogOn(server_);
  server_.Expect("TYPE I").Reply("200 ok");
  for (const auto& row : rows) {
    server_.Expect("PASV").ReplyPassive();
    Serve(row.remote, row.remote);
  }
  ASSERT_NO_FATAL_FAILURE(LogOn());
  guitest::StateOf(main_).local_folder = (dir_ / "work").string();  // the pane's folder
  const plat::Hwnd remote = plat::item(main_, ids::kRemoteFileList);
  plat::list_clear(remote);
  for (const auto& row : rows) plat::list_add(remote, row.remote, 0);
  for (int i = 0; i < plat::list_count(remote); ++i) plat::list_set_sel(remote, i, true);
  ReceiveSelected();

  EXPECT_TRUE(server_.WaitDone(5000));
  EXPECT_EQ(server_.failure(), "");
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "work" / "up.txt"), "mine");
  for (const auto& row : rows)
    EXPECT_EQ(testfiles::ReadBytes(dir_ / "work" / row.local), row.remote) << row.remote;
  EXPECT_FALSE(fs::exists(dir_ / "up.txt"));
}

// Remote files dragged out of the pane are fetched into a private folder under the names the
// local folder would give them: one plain name each, and two that reduce alike stay two files.
TEST_F(PaneReceive, DraggedOutFilesGetPlainDistinctNames) {
  const struct {
    const char* remote;
    const char* copy;
  } rows[] = {{"a/x", "x"}, {"b/x", "x.000"}, {"-rf", "_rf"}, {"ctl\x01z", "ctl_z"}};
  guitest::ScriptLogOn(server_);
  server_.Expect("TYPE I").Reply("200 ok");
  for (const auto& row : rows) {
    server_.Expect("PASV").ReplyPassive();
    Serve(row.remote, std::string("from ") + row.remote);
  }
  ASSERT_NO_FATAL_FAILURE(LogOn());
  const plat::Hwnd remote = plat::item(main_, ids::kRemoteFileList);
  plat::list_clear(remote);
  for (const auto& row : rows) plat::list_add(remote, row.remote, 0);
  for (int i = 0; i < plat::list_count(remote); ++i) plat::list_set_sel(remote, i, true);

  const plat::DragOffer offer = OfferRemoteFiles(main_);
  // Offered at once; the files come on the connection, and `ready` waits for them.
  ASSERT_TRUE(offer.ready);
  EXPECT_TRUE(offer.ready());
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  EXPECT_TRUE(server_.WaitDone(5000));
  EXPECT_EQ(server_.failure(), "");
  ASSERT_EQ(offer.paths.size(), std::size(rows));
  const fs::path folder = fs::path(offer.paths[0]).parent_path();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].remote);
    EXPECT_EQ(fs::path(offer.paths[i]), folder / rows[i].copy);
    EXPECT_EQ(testfiles::ReadBytes(offer.paths[i]), std::string("from ") + rows[i].remote);
  }
  fs::remove_all(folder);
}

// Dragged-out copies dropped on the local pane are put there as a receive writes a file: whole
// or not at all (what fitted kept as NAME.part), and never over a file of that name.
TEST_F(PaneReceive, CopiesDroppedOnTheLocalPaneArriveWholeOrAsPart) {
  const fs::path offer = dir_ / "offer";
  fs::create_directories(offer);
  const std::string big(2 * 1024 * 1024, 'b');
  testfiles::WriteBytes(offer / "big.bin", big);
  testfiles::WriteBytes(offer / "small.txt", "small");
  testfiles::WriteBytes(offer / "kept.txt", "new");
  testfiles::WriteBytes(dir_ / "kept.txt", "old");
  plat::Message drop;
  drop.id = ids::kLocalFileList;
  drop.text = "remote-copies:" + offer.string();
  drop.files = {(offer / "big.bin").string(), (offer / "small.txt").string(),
                (offer / "kept.txt").string()};

  // A full disk for the big one.
  ASSERT_TRUE(testfiles::WithFileSizeLimit(1024 * 1024, [&] {
    DropOnMainWindow(main_, drop);
    EXPECT_TRUE(guitest::WaitForConnection(main_));  // the copies are put there on the connection
  }));

  EXPECT_FALSE(fs::exists(dir_ / "big.bin"));
  ASSERT_TRUE(fs::exists(dir_ / "big.bin.part"));
  EXPECT_LE(fs::file_size(dir_ / "big.bin.part"), 1024u * 1024u);
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "small.txt"), "small");
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "kept.txt"), "old");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_FALSE(e.path().filename().string().starts_with(".korvel-")) << e.path();
}

}  // namespace
