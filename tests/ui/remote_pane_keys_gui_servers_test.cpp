// The file-manager keys in the remote pane, against a real vsftpd on 127.0.0.1 through the real
// widgets (offscreen): Enter opens a directory, Backspace goes to the parent, F5 lists again,
// F2 renames with the old name proposed, Delete deletes after asking, Ctrl+A selects every file.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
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

constexpr int kInputEntry = 3020;  // DLG_INPUT

// Each test starts logged on, with a.txt, b.txt and sub/inner.txt already on the server, so its
// body can begin with key presses.
class RemotePaneKeys : public ftptest::ServerWindowTest {
 protected:
  void SetUp() override {
    ServerWindowTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is tested
    // here before anything is built on it.
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path local = testdirs::NewDir("remote-keys");
    fs::create_directories(remote_ / "sub");
    for (const char* name : {"a.txt", "b.txt", "sub/inner.txt"})
      testfiles::WriteBytes(remote_ / name, name);
    ResetProgramState(local);
    g_program.settings.doupdate = 1;
    // The delete step queues three MessageBox answers, so it depends on this confirmation being
    // on.
    g_program.settings.vrfydel = 1;
    g_program.profile.remote_dir = remote_.string();
    g_program.profile.local_dir = local.string();
    SaveProfile(g_program.store, g_program.profile);
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    ASSERT_NO_FATAL_FAILURE(LogOn(ftptest::kLocalPassword));
  }
  void TearDown() override {
    // A leftover answer means that a dialog the test counted on did not open. The queue is then
    // emptied so that nothing carries over into a later test.
    EXPECT_EQ(plat::script_pending(), 0u) << "an answer was not used";
    plat::script_clear();
    ServerWindowTest::TearDown();
  }
  plat::Hwnd List(int id) const { return plat::item(main_, id); }
  // Waits for the connection after the key, so callers can check the lists and the server's files
  // straight away.
  void Press(int id, int key, int modifiers = 0) {
    plat::simulate_key(List(id), key, modifiers);
    EXPECT_TRUE(guitest::WaitForConnection(main_)) << key;
  }
  // Callers use the index to select an entry, and -1 as proof that a name is not listed.
  int Find(int id, const std::string& name) const {
    for (int i = 0; i < plat::list_count(List(id)); ++i) {
      std::string entry;
      GetListEntryName(List(id), entry, i);
      if (entry == name) return i;
    }
    return -1;
  }
};

TEST_F(RemotePaneKeys, TheKeysActOnTheServer) {
  const std::string top = Session().remote_current_dir;
  plat::list_set_cur_sel(List(ids::kRemoteDirList), Find(ids::kRemoteDirList, "sub"));
  Press(ids::kRemoteDirList, plat::kKeyReturn);
  EXPECT_EQ(Session().remote_current_dir, top + "/sub");
  EXPECT_GE(Find(ids::kRemoteFileList, "inner.txt"), 0);
  Press(ids::kRemoteFileList, plat::kKeyBack);
  EXPECT_EQ(Session().remote_current_dir, top);

  // Written straight to the server's disk, behind the program's back: the list must still lack it,
  // which proves that F5 is what brings it in.
  testfiles::WriteBytes(remote_ / "c.txt", "c");
  EXPECT_EQ(Find(ids::kRemoteFileList, "c.txt"), -1);
  Press(ids::kRemoteFileList, plat::kKeyF5);
  ASSERT_GE(Find(ids::kRemoteFileList, "c.txt"), 0);

  plat::list_set_cur_sel(List(ids::kRemoteFileList), Find(ids::kRemoteFileList, "c.txt"));
  EXPECT_TRUE(RunCommand(ids::kRemoteFileList, plat::kListSelChange));  // the button rule
  std::string proposed;
  plat::ScriptedAnswer rename;
  rename.expect = "DLG_INPUT";
  // Runs while the dialog is up. The proposed name has to be read before the entry is overwritten
  // with the new one.
  rename.before_press = [&proposed](plat::Hwnd dlg) {
    proposed = plat::get_item_text(dlg, kInputEntry);
    plat::set_item_text(dlg, kInputEntry, "d.txt");
  };
  plat::script_push(rename);
  Press(ids::kRemoteFileList, plat::kKeyF2);
  EXPECT_EQ(proposed, "c.txt");
  EXPECT_TRUE(fs::exists(remote_ / "d.txt"));

  // The three are a.txt, b.txt and d.txt; sub is in the directory list and is not counted.
  Press(ids::kRemoteFileList, 'A', plat::kModCtrl);
  EXPECT_EQ(plat::list_selection(List(ids::kRemoteFileList)).size(), 3u);
  // Answers are used in the order they are queued, one per file. The No in the middle shows that
  // refusing one file keeps it and still lets the next be deleted, which leaves one entry in the
  // list.
  plat::ScriptedAnswer yes, no;
  yes.expect = no.expect = "MessageBox";
  yes.press = plat::kIdYes;
  no.press = plat::kIdNo;
  plat::script_push(yes);  // a.txt
  plat::script_push(no);   // b.txt
  plat::script_push(yes);  // d.txt
  Press(ids::kRemoteFileList, plat::kKeyDelete);
  EXPECT_FALSE(fs::exists(remote_ / "a.txt"));
  EXPECT_TRUE(fs::exists(remote_ / "b.txt"));
  EXPECT_FALSE(fs::exists(remote_ / "d.txt"));
  EXPECT_EQ(plat::list_count(List(ids::kRemoteFileList)), 1);
}

}  // namespace
