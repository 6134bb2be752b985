// The keys of a file manager in the panes (Enter, Backspace, Delete, F2, F5, Ctrl+A) and Escape
// in the secondary windows, pressed on a real main window (offscreen) over a folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/program_start.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "support/local_pane_fixture.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Keys are sent straight to the controls of a real main window, and the tests compare the pane
// lists with the files on disk. The fixture makes a folder with three files and a subdirectory,
// opens the window over it and offers helpers to select an entry and press a key. Questions and
// input boxes are answered from a queue that must be filled before the key is pressed, because the
// key call returns only after they are done. TearDown fails a test that leaves an answer unused,
// so a question that was never asked is noticed too.
constexpr int kInputEntry = 3020;  // the entry field of DLG_INPUT

class PaneKeysTest : public panetest::LocalPaneWindowTest {
 protected:
  void SetUp() override {
    MakeFolders("keys");
    // Each file holds its own name as its content.
    for (const char* name : {"a.txt", "b.txt", "c.bin"}) testfiles::WriteBytes(name, name);
    ResetPaneState();
    // Set before the window opens, so the program works with an INI file inside the test's own
    // folder.
    g_program.UseIniFile((root_ / "config" / "KORVEL.INI").string());
    // A fatal failure inside OpenMainWindow ends only that function; this macro makes it end SetUp
    // as well.
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
  }
  void TearDown() override {
    // An answer left over means that a dialog the test counted on never opened.
    EXPECT_EQ(plat::script_pending(), 0u) << "an answer was not used";
    CloseLogWindow(main_);
    LocalPaneWindowTest::TearDown();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (int i = 0; i < plat::list_count(List(ids::kLocalFileList)); ++i)
      out.push_back(plat::list_text(List(ids::kLocalFileList), i));
    // Sorted, so the comparisons don't depend on the order in the list.
    std::sort(out.begin(), out.end());
    return out;
  }
  void MakeCurrent(int id, const std::string& text) {
    const int i = plat::list_find_exact(List(id), text);
    // Ends only this helper when the entry is missing; the calling test goes on.
    ASSERT_GE(i, 0) << text;
    plat::list_set_cur_sel(List(id), i);
  }
  void Press(int id, int key, int modifiers = 0) { plat::simulate_key(List(id), key, modifiers); }
};

TEST_F(PaneKeysTest, EnterOpensADirectoryAndBackspaceGoesToTheParent) {
  const std::string work = Window().local_folder;
  MakeCurrent(ids::kLocalDirList, "subdir");
  Press(ids::kLocalDirList, plat::kKeyReturn);
  EXPECT_EQ(Window().local_folder, (fs::path(work) / "subdir").string());
  // The subdirectory holds no files, so an empty list shows that the pane has read the new folder.
  EXPECT_TRUE(Files().empty());

  // Backspace works from either list of the pane.
  Press(ids::kLocalFileList, plat::kKeyBack);
  EXPECT_EQ(Window().local_folder, work);
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "b.txt", "c.bin"}));
}

TEST_F(PaneKeysTest, EnterOnAFileActsAsADoubleClick) {
  std::vector<std::string> viewed;
  ProgramLaunchers launchers;
  // Stands in for the text viewer and only notes the path. It captures a local by reference, so it
  // must not be called after the test has ended.
  launchers.text_viewer = [&viewed](const std::string& path) {
    viewed.push_back(path);
    return true;
  };
  SetProgramLaunchers(launchers);
  g_program.settings.dblclk = 1;  // double click views
  MakeCurrent(ids::kLocalFileList, "b.txt");
  Press(ids::kLocalFileList, plat::kKeyReturn);
  // The viewer gets the full path, not just the name shown in the list.
  EXPECT_EQ(viewed, (std::vector<std::string>{(fs::current_path() / "b.txt").string()}));

  g_program.settings.dblclk = 2;  // double click does nothing: neither does Enter
  Press(ids::kLocalFileList, plat::kKeyReturn);
  // Still the one entry from the first Enter.
  EXPECT_EQ(viewed.size(), 1u);
}

TEST_F(PaneKeysTest, CtrlASelectsEveryFileAndDeleteAsksForEach) {
  // With this setting on, each deletion asks first, which is why three answers are queued below.
  g_program.settings.vrfydel = 1;
  Press(ids::kLocalDirList, 'A', plat::kModCtrl);  // from the directory list too
  EXPECT_EQ(plat::list_selection(List(ids::kLocalFileList)).size(), 3u);
  EXPECT_TRUE(plat::is_enabled(plat::item(main_, ids::kLocalDelete)));  // the button rule ran

  plat::ScriptedAnswer yes, no;
  yes.expect = no.expect = "MessageBox";
  yes.press = plat::kIdYes;
  no.press = plat::kIdNo;
  plat::script_push(yes);
  plat::script_push(no);
  // The answers go to a.txt, b.txt and c.bin in turn. The "no" spares b.txt alone and doesn't stop
  // the run, so c.bin is still deleted.
  plat::script_push(yes);
  Press(ids::kLocalFileList, plat::kKeyDelete);
  EXPECT_EQ(Files(), (std::vector<std::string>{"b.txt"}));
  EXPECT_TRUE(fs::exists("b.txt"));
}

TEST_F(PaneKeysTest, DeleteInTheDirectoryListRemovesTheDirectoryAfterAsking) {
  MakeCurrent(ids::kLocalDirList, "subdir");
  plat::ScriptedAnswer yes;
  yes.expect = "MessageBox";
  yes.press = plat::kIdYes;
  plat::script_push(yes);
  Press(ids::kLocalDirList, plat::kKeyDelete);
  EXPECT_FALSE(fs::exists("subdir"));
  // The entry must leave the list as well as the disk, without a refresh by the test.
  EXPECT_EQ(plat::list_find_exact(List(ids::kLocalDirList), "subdir"), -1);
}

TEST_F(PaneKeysTest, F2RenamesWithTheOldNameFilledIn) {
  MakeCurrent(ids::kLocalFileList, "c.bin");
  std::string proposed;
  plat::ScriptedAnswer rename;
  rename.expect = "DLG_INPUT";
  rename.before_press = [&proposed](plat::Hwnd dlg) {
    // The proposed name is read before the next line overwrites it.
    proposed = plat::get_item_text(dlg, kInputEntry);
    plat::set_item_text(dlg, kInputEntry, "d.bin");
  };
  plat::script_push(rename);
  Press(ids::kLocalFileList, plat::kKeyF2);
  EXPECT_EQ(proposed, "c.bin");
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "b.txt", "d.bin"}));
}

TEST_F(PaneKeysTest, F5ReadsTheFolderAgain) {
  testfiles::WriteBytes("new.txt", "n");
  // The new file isn't listed yet, so its appearance below is due to F5 alone.
  EXPECT_EQ(plat::list_find_exact(List(ids::kLocalFileList), "new.txt"), -1);
  Press(ids::kLocalFileList, plat::kKeyF5);
  EXPECT_GE(plat::list_find_exact(List(ids::kLocalFileList), "new.txt"), 0);
}

TEST_F(PaneKeysTest, TheMaskFieldKeepsItsEditingKeys) {
  const plat::Hwnd mask = plat::item(main_, ids::kLocalMask);
  plat::set_focus(mask);
  plat::set_text(mask, "*.txt");
  // End puts the cursor after the last character, so Backspace removes the final "t" and Delete
  // finds nothing to its right.
  plat::simulate_key(mask, plat::kKeyEnd);
  plat::simulate_key(mask, plat::kKeyBack);
  plat::simulate_key(mask, plat::kKeyDelete);
  // No answer is queued for a rename, and the field must keep its text.
  plat::simulate_key(mask, plat::kKeyF2);
  EXPECT_EQ(plat::get_text(mask), "*.tx");
  EXPECT_EQ(Files().size(), 3u);
  // The path is relative, so this also shows that Backspace didn't move to the parent folder.
  EXPECT_TRUE(fs::exists("subdir"));
}

TEST_F(PaneKeysTest, EscapeClosesTheLogWindowAndTheViewer) {
  OpenLogWindow(main_);
  ASSERT_NE(LogWindow(main_), plat::kNoWindow);
  // The key goes to the text control, where the focus normally is, and must still close the window
  // around it.
  plat::simulate_key(plat::item(LogWindow(main_), kLogTextId), plat::kKeyEscape);
  EXPECT_EQ(LogWindow(main_), plat::kNoWindow);

  ASSERT_TRUE(plat::show_text_viewer((fs::current_path() / "a.txt").string()));
  plat::pump_events();
  ASSERT_EQ(plat::text_viewer_title(), "a.txt");
  plat::simulate_key(plat::text_viewer(), plat::kKeyEscape);
  plat::pump_events();
  // An empty title means that no viewer is open.
  EXPECT_EQ(plat::text_viewer_title(), "");
}

}  // namespace
