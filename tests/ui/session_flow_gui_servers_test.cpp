// A working session as a user has it, against a real vsftpd on 127.0.0.1, through the real
// widgets (offscreen): connect with a saved profile, move around both sides, make and remove
// directories, rename and delete on both sides, view a remote text file, send and receive
// selected files (buttons, double click, the ">" key), drop a file, cancel a long transfer,
// disconnect and reconnect. The files on both sides are checked after each step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/panes/associations.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/program_start.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/server_window_fixture.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInputEntry = 3020;  // entry field of DLG_INPUT

// Files made for the server belong to its user, as if they had been uploaded.
void GiveToServerUser(const fs::path& p) { ftptest::GiveToTestUser(p.string()); }

class SessionFlow : public ftptest::ServerWindowTest {
 protected:
  void SetUp() override {
    ServerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = testdirs::NewDir("flow");
    fs::remove_all(local_);
    fs::create_directories(local_ / "work" / "docs");
    fs::create_directories(local_ / "config");
    setenv("XDG_CONFIG_HOME", (local_ / "config").c_str(), 1);
    old_dir_ = fs::current_path();

    testfiles::WriteBytes(local_ / "work" / "one.txt", "first local file\n");
    testfiles::WriteBytes(local_ / "work" / "two.txt", "second local file\n");
    testfiles::WriteBytes(local_ / "work" / "three.bin", std::string(5000, '\x07'));
    testfiles::WriteBytes(local_ / "work" / "keep me.txt", "renamed locally\n");
    testfiles::WriteBytes(local_ / "dropped.txt", "dropped from a file manager\n");
    testfiles::WriteBytes(remote_ / "readme.txt", "line one\nline two\n");
    testfiles::WriteBytes(remote_ / "alpha.dat", std::string(3000, 'a'));
    testfiles::WriteBytes(remote_ / "beta.dat", std::string(4000, 'b'));
    testfiles::WriteBytes(remote_ / "old.txt", "to be renamed\n");
    testfiles::WriteBytes(remote_ / "gone.txt", "to be deleted\n");
    fs::create_directories(remote_ / "sub");
    testfiles::WriteBytes(remote_ / "sub" / "inner.txt", "inside sub\n");
    {  // a file large enough that a cancel arrives in the middle
      std::ofstream big(remote_ / "big.bin", std::ios::binary);
      const std::string block(1 << 20, 'z');
      for (int i = 0; i < 256; ++i) big << block;
    }
    for (const char* name : {"readme.txt", "alpha.dat", "beta.dat", "old.txt", "gone.txt", "sub",
                             "sub/inner.txt", "big.bin"})
      GiveToServerUser(remote_ / name);

    ResetProgramState(local_);
    ResetProgramLaunchers();
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.remote_dir = remote_.string();
    g_program.profile.local_dir = (local_ / "work").string();
    SaveProfile(g_program.store, g_program.profile);
    plat::script_clear_seen();
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
  }
  void TearDown() override {
    plat::script_clear();
    ResetProgramLaunchers();
    if (HasFailure())
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
    ServerWindowTest::TearDown();
    if (!old_dir_.empty()) fs::current_path(old_dir_);
    fs::remove_all(local_);
  }

  plat::Hwnd Item(int id) const { return plat::item(main_, id); }
  void Click(int id) { EXPECT_TRUE(ClickAndWait(id)) << id; }
  void Select(int list_id, const std::vector<std::string>& names) {
    const plat::Hwnd list = Item(list_id);
    plat::list_set_sel(list, -1, false);
    for (const std::string& n : names) {
      int found = -1;
      for (int i = 0; i < plat::list_count(list); ++i) {
        std::string entry;
        GetListEntryName(list, entry, i);
        if (entry == n) found = i;
      }
      ASSERT_GE(found, 0) << n << " not in list " << list_id;
      if (&n == &names.front()) plat::list_set_cur_sel(list, found);
      plat::list_set_sel(list, found, true);
    }
    ApplyRuleFor(list_id);
  }
  void ApplyRuleFor(int list_id) { plat::send_command(main_, list_id, plat::kListSelChange); }
  bool Lists(int list_id, const std::string& name) const {
    const plat::Hwnd list = Item(list_id);
    for (int i = 0; i < plat::list_count(list); ++i) {
      std::string entry;
      GetListEntryName(list, entry, i);
      if (entry == name) return true;
    }
    return false;
  }
  static void Answer(const std::string& text, const char* dialog = "DLG_INPUT") {
    plat::ScriptedAnswer a;
    a.expect = dialog;
    a.texts = {{kInputEntry, text}};
    plat::script_push(a);
  }
  static void Press(int button) {
    plat::ScriptedAnswer a;
    a.expect = "MessageBox";
    a.press = button;
    plat::script_push(a);
  }
  static bool LogHas(const std::string& text) {
    for (const std::string& line : g_program.log.lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void Connect() {
    ASSERT_NO_FATAL_FAILURE(LogOn(g_program.profile.password));
    ASSERT_EQ(plat::get_item_text(main_, ids::kConnect), kCloseText);
  }

  fs::path local_, old_dir_;
};

TEST_F(SessionFlow, AWholeSession) {
  // Connect with the saved profile: both panes show their directories.
  Connect();
  EXPECT_EQ(Window().local_folder, (local_ / "work").string());
  EXPECT_EQ(Session().remote_current_dir, remote_.string());
  EXPECT_TRUE(Lists(ids::kRemoteFileList, "readme.txt"));
  EXPECT_TRUE(Lists(ids::kRemoteDirList, "sub"));
  EXPECT_TRUE(Lists(ids::kLocalFileList, "one.txt"));
  EXPECT_TRUE(plat::is_enabled(Item(ids::kRecvFiles)));
  fs::create_directories(std::string(KORVEL_BINARY_DIR) + "/screenshots");
  plat::grab_to_png(main_, std::string(KORVEL_BINARY_DIR) + "/screenshots/main-connected.png");

  // Move around the remote side and back.
  Select(ids::kRemoteDirList, {"sub"});
  EXPECT_TRUE(RunCommand(ids::kRemoteDirList, plat::kListDoubleClick));
  EXPECT_EQ(Session().remote_current_dir, (remote_ / "sub").string());
  EXPECT_TRUE(Lists(ids::kRemoteFileList, "inner.txt"));
  Select(ids::kRemoteDirList, {".."});
  Click(ids::kRemoteChgDir);
  EXPECT_EQ(Session().remote_current_dir, remote_.string());
  // ... and the local side.
  Select(ids::kLocalDirList, {"docs"});
  EXPECT_TRUE(RunCommand(ids::kLocalDirList, plat::kListDoubleClick));
  EXPECT_EQ(Window().local_folder, (local_ / "work" / "docs").string());
  Select(ids::kLocalDirList, {".."});
  Click(ids::kLocalChgDir);
  EXPECT_EQ(Window().local_folder, (local_ / "work").string());

  // Remote MkDir and RmDir (RmDir always confirms).
  Answer("made by korvel");
  Click(ids::kRemoteMkDir);
  EXPECT_TRUE(fs::is_directory(remote_ / "made by korvel"));
  EXPECT_TRUE(Lists(ids::kRemoteDirList, "made by korvel"));
  Select(ids::kRemoteDirList, {"made by korvel"});
  Press(plat::kIdYes);
  Click(ids::kRemoteRmDir);
  EXPECT_FALSE(fs::exists(remote_ / "made by korvel"));
  // Local MkDir and RmDir.
  Answer("localdir");
  Click(ids::kLocalMkDir);
  EXPECT_TRUE(fs::is_directory(local_ / "work" / "localdir"));
  Select(ids::kLocalDirList, {"localdir"});
  Press(plat::kIdYes);
  Click(ids::kLocalRmDir);
  EXPECT_FALSE(fs::exists(local_ / "work" / "localdir"));

  // Rename and delete on both sides.
  Select(ids::kRemoteFileList, {"old.txt"});
  Answer("new name.txt");
  Click(ids::kRemoteRename);
  EXPECT_FALSE(fs::exists(remote_ / "old.txt"));
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "new name.txt"), "to be renamed\n");
  EXPECT_TRUE(Lists(ids::kRemoteFileList, "new name.txt"));
  Select(ids::kRemoteFileList, {"gone.txt"});
  Press(plat::kIdYes);
  Click(ids::kRemoteDelete);
  EXPECT_FALSE(fs::exists(remote_ / "gone.txt"));
  EXPECT_FALSE(Lists(ids::kRemoteFileList, "gone.txt"));
  Select(ids::kLocalFileList, {"keep me.txt"});
  Answer("kept.txt");
  Click(ids::kLocalRename);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "work" / "kept.txt"), "renamed locally\n");
  Select(ids::kLocalFileList, {"kept.txt"});
  Press(plat::kIdYes);
  Click(ids::kLocalDelete);
  EXPECT_FALSE(fs::exists(local_ / "work" / "kept.txt"));

  // View a remote text file: the built-in viewer opens the received copy.
  std::vector<std::string> viewed;
  SetProgramLaunchers({{}, [&](const std::string& path) {
                         viewed.push_back(testfiles::ReadBytes(path));
                         return true;
                       }});
  Select(ids::kRemoteFileList, {"readme.txt"});
  Click(ids::kRemoteView);
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(viewed[0], "line one\nline two\n");

  // Send two selected files with "-->", receive two with "<--".
  g_program.shown_mode = 'I';
  Select(ids::kLocalFileList, {"one.txt", "three.bin"});
  Click(ids::kSendFiles);
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "one.txt"), "first local file\n");
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "three.bin"), std::string(5000, '\x07'));
  EXPECT_TRUE(LogHas("(2 of 2)"));
  EXPECT_TRUE(Lists(ids::kRemoteFileList, "three.bin"));  // DOUPDATE lists the remote side again
  Select(ids::kRemoteFileList, {"alpha.dat", "beta.dat"});
  Click(ids::kRecvFiles);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "work" / "alpha.dat"), std::string(3000, 'a'));
  EXPECT_EQ(testfiles::ReadBytes(local_ / "work" / "beta.dat"), std::string(4000, 'b'));
  EXPECT_TRUE(Lists(ids::kLocalFileList, "beta.dat"));

  // A double click in the local file list sends (DBLCLK 0); ">" typed in the mask edit too.
  g_program.settings.dblclk = 0;
  Select(ids::kLocalFileList, {"two.txt"});
  EXPECT_TRUE(RunCommand(ids::kLocalFileList, plat::kListDoubleClick));
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "two.txt"), "second local file\n");
  fs::remove(remote_ / "two.txt");
  Select(ids::kLocalFileList, {"two.txt"});
  plat::set_focus(Item(ids::kLocalMask));
  plat::simulate_key(Item(ids::kLocalMask), '>', 0, ">");
  EXPECT_TRUE(guitest::WaitForConnection(main_));  // the remote side listed again after it
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "two.txt"), "second local file\n");
  // The accelerator took the key: nothing was typed into the edit.
  EXPECT_EQ(plat::get_item_text(main_, ids::kLocalMask).find('>'), std::string::npos);

  // A file dropped from outside is sent under its own name.
  plat::Message drop;
  drop.type = plat::Msg::DropFiles;
  drop.files = {(local_ / "dropped.txt").string()};
  WNDPROC(main_, drop);
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "dropped.txt"), "dropped from a file manager\n");

  // Cancel in the middle of a long receive: the file is not complete, the session goes on.
  Select(ids::kRemoteFileList, {"big.bin"});
  plat::post_command(main_, ids::kCancel);
  Click(ids::kRecvFiles);
  std::error_code ec;
  const auto got = fs::file_size(local_ / "work" / "big.bin", ec);
  EXPECT_TRUE(ec || got < fs::file_size(remote_ / "big.bin"));
  EXPECT_EQ(Session().conn.busy, 0);
  Click(ids::kRemoteRefresh);
  EXPECT_TRUE(Lists(ids::kRemoteFileList, "dropped.txt"));

  // Disconnect with the connect button, then connect again.
  Click(ids::kConnect);
  EXPECT_EQ(Session().conn.connected, 0);
  EXPECT_EQ(Session().conn.ctrl_skt, kNoSocket);
  EXPECT_EQ(plat::get_text(main_), "KORVEL");
  EXPECT_EQ(plat::list_count(Item(ids::kRemoteFileList)), 0);
  EXPECT_FALSE(plat::is_enabled(Item(ids::kRecvFiles)));
  Connect();
  EXPECT_TRUE(Lists(ids::kRemoteFileList, "dropped.txt"));
  EXPECT_TRUE(Lists(ids::kRemoteFileList, "new name.txt"));
  Click(ids::kConnect);
  EXPECT_EQ(Session().conn.connected, 0);
}

// Multiple transfers with PROMPT on: a cancelled name skips only that file; a refused receive
// ends the run; Exec of a remote file goes through an association only.
TEST_F(SessionFlow, PromptsFailuresAndRemoteExec) {
  Connect();
  g_program.settings.prompt = 1;
  g_program.settings.bell = 1;
  Select(ids::kLocalFileList, {"one.txt", "three.bin", "two.txt"});
  Answer("first remote.txt");
  plat::ScriptedAnswer cancel;
  cancel.expect = "DLG_INPUT";
  cancel.press = plat::kIdCancel;
  plat::script_push(cancel);
  Answer("third remote.txt");
  Click(ids::kSendFiles);
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "first remote.txt"), "first local file\n");
  EXPECT_FALSE(fs::exists(remote_ / "three.bin"));
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "third remote.txt"), "second local file\n");
  EXPECT_TRUE(LogHas("cancelled"));
  EXPECT_TRUE(LogHas("(3 of 3)"));

  // The second of three receives is refused by the server: the third is not tried.
  g_program.settings.prompt = 0;
  fs::permissions(remote_ / "beta.dat", fs::perms::none);
  Select(ids::kRemoteFileList, {"alpha.dat", "beta.dat", "readme.txt"});
  Click(ids::kRecvFiles);
  fs::permissions(remote_ / "beta.dat", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(local_ / "work" / "alpha.dat"));
  EXPECT_FALSE(fs::exists(local_ / "work" / "beta.dat"));
  EXPECT_FALSE(fs::exists(local_ / "work" / "readme.txt"));
  EXPECT_TRUE(Lists(ids::kLocalFileList, "alpha.dat"));  // the local list is refilled

  // Remote Exec: the copy lands in a private directory and opens through its association.
  std::vector<std::vector<std::string>> started;
  SetProgramLaunchers({[&](const std::vector<std::string>& argv) {
                         started.push_back(argv);
                         return true;
                       },
                       {}});
  ASSERT_TRUE(WriteAssociation("txt", "/usr/bin/my-editor --open ^.txt"));
  Select(ids::kRemoteFileList, {"readme.txt"});
  Click(ids::kRemoteExec);
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(started[0].size(), 3u);
  EXPECT_EQ(started[0][0], "/usr/bin/my-editor");
  EXPECT_EQ(started[0][1], "--open");
  EXPECT_EQ(fs::path(started[0][2]).filename(), "readme.txt");
  EXPECT_EQ(testfiles::ReadBytes(started[0][2]), "line one\nline two\n");
  EXPECT_EQ(fs::status(fs::path(started[0][2]).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  // A downloaded program is never started itself: without an association nothing runs.
  testfiles::WriteBytes(remote_ / "tool.bat", "echo hi\n");
  GiveToServerUser(remote_ / "tool.bat");
  Click(ids::kRemoteRefresh);
  Select(ids::kRemoteFileList, {"tool.bat"});
  plat::ScriptedAnswer no_assoc;
  no_assoc.expect = "DLG_ASSOCIATE";
  no_assoc.press = plat::kIdCancel;
  plat::script_push(no_assoc);
  Click(ids::kRemoteExec);
  EXPECT_EQ(started.size(), 1u);

  // Remote DirInfo shows the raw listing in the viewer.
  std::vector<std::string> viewed;
  SetProgramLaunchers({{}, [&](const std::string& path) {
                         viewed.push_back(testfiles::ReadBytes(path));
                         return true;
                       }});
  Click(ids::kRemoteDirInfo);
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_NE(viewed[0].find("tool.bat"), std::string::npos);
  Click(ids::kConnect);
}

// The FTP popup menu's commands, as the menu delivers them.
TEST_F(SessionFlow, FtpMenuCommands) {
  Connect();
  auto menu = [this](int id) { EXPECT_TRUE(RunCommand(id, plat::kMenuCommand)) << id; };
  menu(ids::kMenuPwd);
  EXPECT_TRUE(LogHas("257 \"" + remote_.string() + "\""));
  Answer("NOOP");
  menu(ids::kMenuQuote);
  EXPECT_TRUE(LogHas("200 NOOP ok."));
  Answer("sub");
  menu(ids::kMenuCwd);
  menu(ids::kMenuPwd);
  EXPECT_TRUE(LogHas("257 \"" + (remote_ / "sub").string() + "\""));
  std::vector<std::string> viewed;
  SetProgramLaunchers({{}, [&](const std::string& path) {
                         viewed.push_back(testfiles::ReadBytes(path));
                         return true;
                       }});
  menu(ids::kMenuNlst);
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_NE(viewed[0].find("inner.txt"), std::string::npos);
  // RETR and STOR ask for the name, then (the prompt flag is on) for the other side's name.
  Answer("inner.txt");
  Answer("fetched.txt");
  menu(ids::kMenuRetr);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "work" / "fetched.txt"), "inside sub\n");
  Answer("one.txt");
  Answer("stored.txt");
  menu(ids::kMenuStor);
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "sub" / "stored.txt"), "first local file\n");
  // A cancelled prompt sends nothing.
  plat::ScriptedAnswer cancel;
  cancel.expect = "DLG_INPUT";
  cancel.press = plat::kIdCancel;
  plat::script_push(cancel);
  menu(ids::kMenuSite);
  EXPECT_FALSE(LogHas("SITE"));
  Click(ids::kConnect);
}

}  // namespace
