// Two main windows in one process, offscreen: each keeps its own layout, masks, status lines and
// local folder (the process's current directory elsewhere), and a window's state outlives the
// window for as long as an event of it is being handled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/net/files.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

class TwoMainWindows : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    root_ = testdirs::NewDir("two-windows");
    fs::remove_all(root_);
    fs::create_directories(root_);
    g_program.UseIniFile((root_ / "KORVEL.INI").string());
    ResetPaneLists();
    plat::script_clear();
    old_dir_ = fs::current_path();
    fs::current_path(root_);
    for (const char* name : {"a.txt", "b.txt", "c.bin"}) testfiles::WriteBytes(name, name);
    first_ = CreateMainWindow(10, 10, 800, 500);
    second_ = CreateMainWindow(40, 40, 640, 480);
    ASSERT_NE(first_, plat::kNoWindow);
    ASSERT_NE(second_, plat::kNoWindow);
    for (plat::Hwnd w : {first_, second_}) plat::show_window(w, plat::ShowCmd::Normal);
    plat::pump_events();
  }
  void TearDown() override {
    plat::script_clear();
    for (plat::Hwnd w : {first_, second_})
      if (plat::is_window(w)) plat::destroy_window(w);
    plat::pump_events();
    fs::current_path(old_dir_);
    fs::remove_all(root_);
    ProgramTest::TearDown();
  }
  static std::vector<std::string> Texts(plat::Hwnd list) {
    std::vector<std::string> out;
    for (int i = 0; i < plat::list_count(list); ++i) out.push_back(plat::list_text(list, i));
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> LocalFiles(plat::Hwnd main) {
    return Texts(plat::item(main, ids::kLocalFileList));
  }
  // The mask typed into the window's local mask edit and applied with Enter.
  static void ApplyLocalMask(plat::Hwnd main, const std::string& mask) {
    const plat::Hwnd edit = plat::item(main, ids::kLocalMask);
    plat::set_text(edit, mask);
    plat::set_focus(edit);
    plat::simulate_key(edit, plat::kKeyReturn, 0, "\r");
  }
  // The local MkDir button of the window, the name typed into the prompt.
  static void MakeLocalDir(plat::Hwnd main, const std::string& name) {
    plat::ScriptedAnswer a;
    a.expect = "DLG_INPUT";
    a.texts = {{input_ids::kEntry, name}};
    a.press = input_ids::kOk;
    plat::script_push(a);
    plat::send_command(main, ids::kLocalMkDir, plat::kButtonClicked);
  }
  // The window's local ChgDir with no folder selected: the folder typed into the prompt.
  static void TypeLocalFolder(plat::Hwnd main, const fs::path& folder) {
    plat::list_set_sel(plat::item(main, ids::kLocalDirList), -1, false);
    plat::ScriptedAnswer a;
    a.expect = "DLG_INPUT";
    a.texts = {{input_ids::kEntry, folder.string()}};
    a.press = input_ids::kOk;
    plat::script_push(a);
    plat::send_command(main, ids::kLocalChgDir, plat::kButtonClicked);
  }
  // Makes `name` the one selected entry of the window's list.
  static void Select(plat::Hwnd main, int list_id, const std::string& name) {
    const plat::Hwnd list = plat::item(main, list_id);
    plat::list_set_sel(list, -1, false);
    const int at = plat::list_find_exact(list, name);
    ASSERT_GE(at, 0) << name;
    plat::list_set_cur_sel(list, at);
    plat::list_set_sel(list, at, true);
  }
  static std::string LocalPathLine(plat::Hwnd main) {
    return plat::get_text(guitest::StateOf(main).Control(rows::kLocalPath));
  }
  static std::string LowerStatus(plat::Hwnd main) {
    return plat::get_text(guitest::StateOf(main).Control(rows::kStatusLower));
  }

  fs::path root_, old_dir_;
  plat::Hwnd first_ = plat::kNoWindow, second_ = plat::kNoWindow;
};

TEST_F(TwoMainWindows, EachHasItsOwnStateAndControls) {
  MainWindow& a = guitest::StateOf(first_);
  MainWindow& b = guitest::StateOf(second_);
  EXPECT_NE(&a, &b);
  EXPECT_EQ(a.hwnd(), first_);
  EXPECT_EQ(b.hwnd(), second_);
  for (int row = 0; row < kChildControlCount; ++row) {
    EXPECT_EQ(plat::parent_of(a.Control(row)), first_) << row;
    EXPECT_EQ(plat::parent_of(b.Control(row)), second_) << row;
  }
  EXPECT_EQ(a.log_controls.lower_status, a.Control(rows::kStatusLower));
  EXPECT_EQ(b.log_controls.lower_status, b.Control(rows::kStatusLower));
  EXPECT_EQ(GuiWindows().All().size(), 2u);
}

// A divider dragged in one window moves that window's controls only.
TEST_F(TwoMainWindows, ADividerDraggedInOneLeavesTheOtherWhereItWas) {
  MainWindow& a = guitest::StateOf(first_);
  MainWindow& b = guitest::StateOf(second_);
  const int b_split = b.layout.split_x_used;
  const plat::Rect b_dirs = plat::window_rect(b.Control(rows::kRemoteDirs));
  const int from = a.layout.split_x_used;
  plat::Message m;
  m.type = plat::Msg::MouseDown;
  m.x = from;
  m.y = 10;
  ASSERT_TRUE(WNDPROC(first_, m));
  EXPECT_TRUE(a.layout.drag_vertical);
  EXPECT_FALSE(b.layout.drag_vertical);
  m.type = plat::Msg::MouseUp;
  m.x = from + 60;
  ASSERT_TRUE(WNDPROC(first_, m));
  EXPECT_EQ(a.layout.split_x, from + 60);
  EXPECT_EQ(plat::window_rect(a.Control(rows::kRemoteDirs)).x,
            from + 60 + plat::dialog_base_units().avg_char_width);
  EXPECT_EQ(b.layout.split_x_used, b_split);
  const plat::Rect b_now = plat::window_rect(b.Control(rows::kRemoteDirs));
  EXPECT_EQ(b_now.x, b_dirs.x);
  EXPECT_EQ(b_now.w, b_dirs.w);
}

// Each window lists with its own mask, also when its pane is refilled by an operation that does
// not read the mask edit again.
TEST_F(TwoMainWindows, EachListsWithItsOwnMask) {
  ApplyLocalMask(first_, "*.txt");
  ApplyLocalMask(second_, "*.bin");
  EXPECT_EQ(LocalFiles(first_), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(LocalFiles(second_), std::vector<std::string>{"c.bin"});
  EXPECT_EQ(guitest::StateOf(first_).local_mask, "*.txt");
  EXPECT_EQ(guitest::StateOf(second_).local_mask, "*.bin");

  testfiles::WriteBytes("d.txt", "d");
  MakeLocalDir(first_, "made");
  EXPECT_EQ(plat::script_pending(), 0u);
  EXPECT_EQ(LocalFiles(first_), (std::vector<std::string>{"a.txt", "b.txt", "d.txt"}));
  EXPECT_NE(plat::list_find_exact(plat::item(first_, ids::kLocalDirList), "made"), -1);
  EXPECT_EQ(LocalFiles(second_), std::vector<std::string>{"c.bin"}) << "the other is not refilled";
  EXPECT_EQ(plat::list_find_exact(plat::item(second_, ids::kLocalDirList), "made"), -1);
}

// Each window lists and changes the files of its own local folder, by the pane's buttons, and
// neither the other window's folder nor the process's current directory moves.
TEST_F(TwoMainWindows, EachWorksInItsOwnLocalFolder) {
  const fs::path one = root_ / "one", two = root_ / "two", elsewhere = root_ / "elsewhere";
  for (const fs::path& f : {one, two, elsewhere}) fs::create_directories(f);
  for (const fs::path& f : {one, two}) testfiles::WriteBytes(f / "same.txt", f.filename().string());
  testfiles::WriteBytes(one / "only-one.txt", "1");
  fs::current_path(elsewhere);
  const std::string cwd = plat::current_dir();

  TypeLocalFolder(first_, one);
  TypeLocalFolder(second_, two);
  EXPECT_EQ(plat::script_pending(), 0u);
  EXPECT_EQ(guitest::StateOf(first_).local_folder, one.string());
  EXPECT_EQ(guitest::StateOf(second_).local_folder, two.string());
  EXPECT_EQ(LocalPathLine(first_), one.string());
  EXPECT_EQ(LocalPathLine(second_), two.string());
  EXPECT_EQ(LocalFiles(first_), (std::vector<std::string>{"only-one.txt", "same.txt"}));
  EXPECT_EQ(LocalFiles(second_), std::vector<std::string>{"same.txt"});

  // Delete in the first: only its own file of that name goes.
  g_program.settings.vrfydel = 0;
  Select(first_, ids::kLocalFileList, "same.txt");
  plat::send_command(first_, ids::kLocalDelete, plat::kButtonClicked);
  EXPECT_FALSE(fs::exists(one / "same.txt"));
  EXPECT_EQ(testfiles::ReadBytes(two / "same.txt"), "two");
  EXPECT_EQ(LocalFiles(first_), std::vector<std::string>{"only-one.txt"});

  // Rename in the second: within its folder.
  Select(second_, ids::kLocalFileList, "same.txt");
  plat::ScriptedAnswer rename;
  rename.expect = "DLG_INPUT";
  rename.texts = {{input_ids::kEntry, "renamed.txt"}};
  rename.press = input_ids::kOk;
  plat::script_push(rename);
  plat::send_command(second_, ids::kLocalRename, plat::kButtonClicked);
  EXPECT_EQ(testfiles::ReadBytes(two / "renamed.txt"), "two");
  EXPECT_FALSE(fs::exists(two / "same.txt"));
  EXPECT_EQ(LocalFiles(second_), std::vector<std::string>{"renamed.txt"});

  // A folder made in the first, entered and left again; the second stays where it is.
  MakeLocalDir(first_, "made");
  EXPECT_TRUE(fs::is_directory(one / "made"));
  EXPECT_FALSE(fs::exists(two / "made"));
  EXPECT_FALSE(fs::exists(elsewhere / "made"));
  Select(first_, ids::kLocalDirList, "made");
  plat::send_command(first_, ids::kLocalDirList, plat::kListDoubleClick);
  EXPECT_EQ(guitest::StateOf(first_).local_folder, (one / "made").string());
  EXPECT_EQ(LocalPathLine(second_), two.string());
  Select(first_, ids::kLocalDirList, "..");
  plat::send_command(first_, ids::kLocalChgDir, plat::kButtonClicked);
  EXPECT_EQ(guitest::StateOf(first_).local_folder, one.string());

  // A folder that cannot be entered leaves the window where it was.
  TypeLocalFolder(second_, root_ / "no such folder");
  EXPECT_EQ(guitest::StateOf(second_).local_folder, two.string());

  EXPECT_EQ(plat::current_dir(), cwd);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A line logged while one window's event is handled shows in that window's status lines; a line
// logged outside any window's event goes to the oldest window's store (the program's), and the
// second window, which has a log of its own, does not show it.
TEST_F(TwoMainWindows, AWindowsLinesShowInItsOwnStatusLines) {
  LogLine("before either");
  EXPECT_EQ(LowerStatus(first_), "before either");
  EXPECT_EQ(LowerStatus(second_), "");
  plat::Message drop;
  drop.type = plat::Msg::DropFiles;
  drop.files = {(root_ / "a.txt").string()};
  ASSERT_TRUE(WNDPROC(second_, drop));  // not connected: refused with a line
  EXPECT_EQ(LowerStatus(second_), "NOT CONNECTED!! File(s) ignored.");
  EXPECT_EQ(LowerStatus(first_), "before either");
}

// The store a line goes to is the one of the window whose event is handled (the first window
// answers the program's, the second has its own), and the program's outside any window's event.
TEST_F(TwoMainWindows, TheLogStoreIsChosenByTheWindowWhoseEventIsHandled) {
  EXPECT_EQ(&ChosenLogStore(), &g_program.log);
  for (plat::Hwnd w : {first_, second_}) {
    MainWindow& state = guitest::StateOf(w);
    const WindowScope handling(state);
    EXPECT_EQ(&ChosenLogStore(), &state.log());
    LogLine("in a window");
    EXPECT_EQ(state.log().lines[state.log().full ? kLogLines - 1 : state.log().next - 1],
              "in a window");
  }
  EXPECT_EQ(&ChosenLogStore(), &g_program.log);
}

// A window destroyed while one of its events is still being handled (a close from inside a
// nested wait) keeps its state until that event's handling ends; no handle finds it meanwhile.
TEST_F(TwoMainWindows, AStateOutlivesItsWindowUntilItsEventEnds) {
  MainWindow& a = guitest::StateOf(first_);
  {
    const WindowScope handling(a);
    EXPECT_EQ(CurrentWindow(), &a);
    {
      const WindowScope inner(guitest::StateOf(second_));
      EXPECT_EQ(CurrentWindow(), &guitest::StateOf(second_));
    }
    EXPECT_EQ(CurrentWindow(), &a);
    plat::destroy_window(first_);
    EXPECT_EQ(GuiWindows().Find(first_), nullptr);
    EXPECT_EQ(a.hwnd(), plat::kNoWindow);
    EXPECT_EQ(a.Control(rows::kLocalFiles), plat::kNoWindow);
    EXPECT_EQ(a.log_controls.lower_status, plat::kNoWindow);
    LogLine("while it closes");  // shown nowhere, and nothing breaks
    EXPECT_EQ(CurrentWindow(), &a);
    EXPECT_EQ(GuiWindows().All().size(), 1u);
  }
  EXPECT_EQ(CurrentWindow(), nullptr);
  EXPECT_EQ(GuiWindows().All().size(), 1u);
  EXPECT_EQ(GuiWindows().All().front()->hwnd(), second_);
}

}  // namespace
