// The local pane and its operations on a real main window (offscreen): the list contents, the
// delete confirmation paths, the rename refusal, directories, the viewer and associations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/panes/associations.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/pane_operations.h"
#include "gui/panes/program_start.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "support/local_pane_fixture.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Drives the local pane of a real main window through the commands its controls send, then checks
// the files on disk and the lists. The fixture writes a few known files and opens the window on
// them. Dialog answers are queued with script_push before the command that opens the dialog, and
// script_seen and script_pending tell afterwards what was shown and what is left over. Most
// program starts end in launchers that only record their arguments, while one test runs a helper
// script for real. Files added after the window is open need a FillLocalPane before they can be
// selected.
constexpr int kInputEntry = 3020;  // the entry field of DLG_INPUT

class LocalPaneTest : public panetest::LocalPaneWindowTest {
 protected:
  void SetUp() override {
    MakeFolders("panes");
    // These files exist before the window opens, so its first fill already lists them and a test
    // can select them without refilling.
    testfiles::WriteBytes("README.TXT", "read me\n");
    testfiles::WriteBytes("notes.txt", "notes\n");
    testfiles::WriteBytes("data.bin", std::string(100, 'x'));
    // The dot file is there to be left out: neither the file list nor the directory listing may
    // show it.
    testfiles::WriteBytes(".hidden", "h");
    ResetPaneState();
    plat::script_clear_seen();
    // A fatal failure inside a helper only returns from that helper, so the wrapper is needed to
    // end SetUp as well.
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
  }
  // Sorted by byte value, so a comparison does not depend on the order in the list. Capitals come
  // first: "README.TXT" stands before "data.bin".
  std::vector<std::string> Texts(int id) const {
    std::vector<std::string> out;
    for (int i = 0; i < plat::list_count(List(id)); ++i)
      out.push_back(plat::list_text(List(id), i));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Replaces the selection with exactly the given names. A name that is not listed is a fatal
  // failure, but that only leaves this helper, and the calling test goes on.
  void Select(int id, const std::vector<std::string>& names) {
    const plat::Hwnd list = List(id);
    plat::list_set_sel(list, -1, false);
    for (const std::string& n : names) {
      const int i = plat::list_find_exact(list, n);
      ASSERT_GE(i, 0) << n;
      // Comparing addresses finds the first element. The caret may be set only there, because
      // setting it selects that entry alone and would drop names selected in earlier rounds.
      if (&n == &names.front()) plat::list_set_cur_sel(list, i);  // the caret, selecting only it
      plat::list_set_sel(list, i, true);
    }
  }
  // Answers a message box only. The expect text ties the answer to that kind of dialog, so a
  // different dialog does not pass for it.
  static plat::ScriptedAnswer Press(int button) {
    plat::ScriptedAnswer a;
    a.expect = "MessageBox";
    a.press = button;
    return a;
  }
  // Fills the entry field and presses OK. The caller may change the result before queueing it, as
  // the rename test does to press Cancel over a typed name.
  static plat::ScriptedAnswer Input(const std::string& text) {
    plat::ScriptedAnswer a;
    a.texts = {{kInputEntry, text}};
    a.press = plat::kIdOk;
    return a;
  }
};

TEST_F(LocalPaneTest, ListsDirectoriesAndMaskedFilesInTheirRealCase) {
  EXPECT_EQ(Texts(ids::kLocalDirList), (std::vector<std::string>{"..", "subdir"}));
  EXPECT_EQ(Texts(ids::kLocalFileList),
            (std::vector<std::string>{"README.TXT", "data.bin", "notes.txt"}));
  EXPECT_GT(plat::list_horizontal_extent(List(ids::kLocalFileList)), 0);
  EXPECT_EQ(plat::get_text(ControlAt(rows::kLocalPath)), plat::current_dir());

  // The mask takes effect at the next fill. "*.txt" also keeps README.TXT, so letter case does not
  // count.
  Window().local_mask = "*.txt";
  FillLocalPane(Window());
  EXPECT_EQ(Texts(ids::kLocalFileList), (std::vector<std::string>{"README.TXT", "notes.txt"}));
  // The fill writes "*.*" back into the window's mask when it is empty, and does not merely treat
  // it so.
  Window().local_mask = "";
  FillLocalPane(Window());
  EXPECT_EQ(Window().local_mask, "*.*");
  EXPECT_EQ(Texts(ids::kLocalFileList).size(), 3u);

  g_program.settings.longdir = 1;
  FillLocalPane(Window());
  const plat::Hwnd files = List(ids::kLocalFileList);
  // The long form pads the name to 12 characters before the tab: "README.TXT" has 10, so two
  // blanks follow.
  const int i = plat::list_find_prefix(files, "README.TXT  \t| ");
  ASSERT_GE(i, 0);
  // README.TXT holds "read me" and a newline, 8 bytes, set to the right in the size column.
  EXPECT_NE(plat::list_text(files, i).find("          8"), std::string::npos);
  // A leftover value is planted here to show that reading a local entry resets the size to 0,
  // unlike the remote read below.
  Window().listed_size = 77;
  std::string name;
  // The result is the length of the bare name, 10 here, with padding and columns cut off. An index
  // past the end gives 0 and empties the name.
  EXPECT_EQ(GetLocalFileName(Window(), name, i), 10);
  EXPECT_EQ(name, "README.TXT");
  EXPECT_EQ(Window().listed_size, 0u);
  EXPECT_EQ(GetLocalFileName(Window(), name, 99), 0);
  EXPECT_EQ(name, "");
}

TEST_F(LocalPaneTest, RemoteEntryReadBackCutsTheLongFormAndKeepsTheSize) {
  const plat::Hwnd remote = List(ids::kRemoteFileList);
  // The two blanks inside the name must survive while the three before the tab go, so the cut is
  // at the column mark and not at the first blank.
  plat::list_add(remote, "name  with   \t| 951224 10:00       4321", 4321);
  std::string name;
  GetRemoteFileName(Window(), name, 0);
  EXPECT_EQ(name, "name  with");
  EXPECT_EQ(Window().listed_size, 4321u);
}

TEST_F(LocalPaneTest, DeleteAsksPerFileYesNoCancel) {
  testfiles::WriteBytes("c.txt", "c");
  FillLocalPane(Window());
  g_program.settings.vrfydel = 1;
  Select(ids::kLocalFileList, {"c.txt", "data.bin", "notes.txt"});
  // Answers are used up in the order the files are asked about, which here is c.txt, data.bin,
  // notes.txt.
  plat::script_push(Press(plat::kIdYes));     // c.txt goes
  plat::script_push(Press(plat::kIdNo));      // data.bin stays
  plat::script_push(Press(plat::kIdCancel));  // notes.txt stays, the loop ends
  plat::send_command(main_, ids::kLocalDelete, plat::kButtonClicked);
  EXPECT_FALSE(fs::exists("c.txt"));
  EXPECT_TRUE(fs::exists("data.bin"));
  EXPECT_TRUE(fs::exists("notes.txt"));
  // One box per selected file, up to and including the one that was cancelled.
  ASSERT_EQ(plat::script_seen().size(), 3u);
  EXPECT_NE(plat::script_seen()[0].find("Verify Deletion"), std::string::npos);
  EXPECT_NE(plat::script_seen()[0].find("Are you sure you want to delete \"c.txt\"?"),
            std::string::npos);
  EXPECT_EQ(plat::list_find_exact(List(ids::kLocalFileList), "c.txt"), -1);  // refilled
}

TEST_F(LocalPaneTest, DeleteWithoutVerifyAsksNothing) {
  g_program.settings.vrfydel = 0;
  Select(ids::kLocalFileList, {"data.bin", "notes.txt"});
  plat::send_command(main_, ids::kLocalDelete, plat::kButtonClicked);
  // No answer is queued in this test, so the deletion has to run without opening a box.
  EXPECT_TRUE(plat::script_seen().empty());
  EXPECT_FALSE(fs::exists("data.bin"));
  EXPECT_FALSE(fs::exists("notes.txt"));
  EXPECT_TRUE(fs::exists("README.TXT"));
}

// Every selected file goes, however many: an old limit of 1,024 silently kept the rest.
TEST_F(LocalPaneTest, DeleteTakesEverySelectedFile) {
  g_program.settings.vrfydel = 0;
  std::vector<std::string> names;
  // 1,100 files are 76 more than that limit, so a cap of that size would leave 76 behind and make
  // the count below nonzero.
  for (int i = 0; i < 1100; ++i) {
    names.push_back("many" + std::to_string(i) + ".dat");
    testfiles::WriteBytes(names.back(), "x");
  }
  FillLocalPane(Window());
  Select(ids::kLocalFileList, names);
  plat::send_command(main_, ids::kLocalDelete, plat::kButtonClicked);
  int left = 0;
  for (const std::string& n : names) left += fs::exists(n);
  EXPECT_EQ(left, 0);
  // The one file that was listed but not selected must survive.
  EXPECT_TRUE(fs::exists("README.TXT"));
}

TEST_F(LocalPaneTest, RenameNeverReplacesAnExistingFile) {
  Select(ids::kLocalFileList, {"notes.txt"});
  plat::script_push(Input("data.bin"));
  plat::send_command(main_, ids::kLocalRename, plat::kButtonClicked);
  // Contents are compared, not mere existence: had the rename replaced data.bin, a file of that
  // name would still be there, holding "notes".
  EXPECT_EQ(testfiles::ReadBytes("notes.txt"), "notes\n");
  EXPECT_EQ(testfiles::ReadBytes("data.bin"), std::string(100, 'x'));

  Select(ids::kLocalFileList, {"notes.txt"});
  plat::script_push(Input("renamed.txt"));
  plat::send_command(main_, ids::kLocalRename, plat::kButtonClicked);
  EXPECT_EQ(testfiles::ReadBytes("renamed.txt"), "notes\n");
  EXPECT_FALSE(fs::exists("notes.txt"));
  // The test does not refill the list itself, so the new name can only be there because the rename
  // command did.
  EXPECT_GE(plat::list_find_exact(List(ids::kLocalFileList), "renamed.txt"), 0);

  // The name is typed but Cancel is pressed, which shows that the button decides and not the text.
  plat::ScriptedAnswer cancel = Input("never.txt");
  cancel.press = plat::kIdCancel;
  Select(ids::kLocalFileList, {"renamed.txt"});
  plat::script_push(cancel);
  plat::send_command(main_, ids::kLocalRename, plat::kButtonClicked);
  EXPECT_TRUE(fs::exists("renamed.txt"));
  EXPECT_FALSE(fs::exists("never.txt"));
}

TEST_F(LocalPaneTest, MakeChangeAndRemoveDirectories) {
  plat::script_push(Input("fresh"));
  plat::send_command(main_, ids::kLocalMkDir, plat::kButtonClicked);
  ASSERT_TRUE(fs::is_directory("fresh"));
  EXPECT_GE(plat::list_find_exact(List(ids::kLocalDirList), "fresh"), 0);

  Select(ids::kLocalDirList, {"fresh"});
  // The question is answered No first, so the same command is seen both leaving and removing the
  // directory.
  plat::script_push(Press(plat::kIdNo));
  plat::send_command(main_, ids::kLocalRmDir, plat::kButtonClicked);
  EXPECT_TRUE(fs::is_directory("fresh"));
  Select(ids::kLocalDirList, {"fresh"});
  plat::script_push(Press(plat::kIdYes));
  plat::send_command(main_, ids::kLocalRmDir, plat::kButtonClicked);
  EXPECT_FALSE(fs::exists("fresh"));

  // A directory that is not empty is never emptied by RmDir.
  testfiles::WriteBytes("subdir/keep.txt", "k");
  Select(ids::kLocalDirList, {"subdir"});
  // Answered Yes on purpose: what keeps keep.txt is the removal itself refusing a directory with
  // contents, not the question.
  plat::script_push(Press(plat::kIdYes));
  plat::send_command(main_, ids::kLocalRmDir, plat::kButtonClicked);
  EXPECT_TRUE(fs::exists("subdir/keep.txt"));

  // Double click on a directory enters it; ".." comes back.
  Select(ids::kLocalDirList, {"subdir"});
  // Two ways of changing folder are covered: the double click on the list here and the button for
  // the way back.
  plat::send_command(main_, ids::kLocalDirList, plat::kListDoubleClick);
  EXPECT_EQ(fs::path(Window().local_folder).filename(), "subdir");
  EXPECT_GE(plat::list_find_exact(List(ids::kLocalFileList), "keep.txt"), 0);
  Select(ids::kLocalDirList, {".."});
  plat::send_command(main_, ids::kLocalChgDir, plat::kButtonClicked);
  // "work" is the folder the window started in, so ".." from subdir has led back to it.
  EXPECT_EQ(fs::path(Window().local_folder).filename(), "work");
}

TEST_F(LocalPaneTest, ViewAndExecStartProgramsWithTheNameAsOneArgument) {
  // Passed to a shell, this name would end the command at ";" and run touch. The last check of the
  // test looks for the file that would create.
  const std::string hostile = "x; touch pwned $(id).txt";
  testfiles::WriteBytes(hostile, "danger\n");
  FillLocalPane(Window());
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> viewed;
  // The first launcher gets the argument list of an outside program, the second the path for the
  // built-in viewer. Returning true reports a successful start. Both hold references to the
  // vectors above, so they are valid only while this test runs.
  SetProgramLaunchers({[&](const std::vector<std::string>& argv) {
                         started.push_back(argv);
                         return true;
                       },
                       [&](const std::string& path) {
                         viewed.push_back(path);
                         return true;
                       }});
  Select(ids::kLocalFileList, {hostile});
  plat::send_command(main_, ids::kLocalView, plat::kButtonClicked);
  ASSERT_EQ(viewed.size(), 1u);  // "notepad" is the built-in viewer
  EXPECT_EQ(viewed[0], plat::current_dir() + "/" + hostile);

  g_program.settings.viewer = "less -R";
  plat::send_command(main_, ids::kLocalView, plat::kButtonClicked);
  ASSERT_EQ(started.size(), 1u);
  // The viewer setting is split at its blank, and the path is added as one last argument although
  // it contains blanks itself.
  EXPECT_EQ(started[0],
            (std::vector<std::string>{"less", "-R", plat::current_dir() + "/" + hostile}));

  ASSERT_TRUE(WriteAssociation("txt", "gedit ^.txt"));
  started.clear();
  plat::send_command(main_, ids::kLocalExec, plat::kButtonClicked);
  ASSERT_EQ(started.size(), 1u);
  // The path takes the place of "^.txt", so two arguments arrive and not three.
  EXPECT_EQ(started[0], (std::vector<std::string>{"gedit", plat::current_dir() + "/" + hostile}));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(LocalPaneTest, ExecWithoutAssociationAsksForOne) {
  testfiles::WriteBytes("report.xyz", "r");
  FillLocalPane(Window());
  std::vector<std::vector<std::string>> started;
  SetProgramLaunchers({[&](const std::vector<std::string>& argv) {
                         started.push_back(argv);
                         return true;
                       },
                       {}});
  Select(ids::kLocalFileList, {"report.xyz"});
  // First round: cancelling the dialog must neither start the program nor leave an association
  // behind. The second round below relies on that, since the dialog has to open again.
  plat::ScriptedAnswer cancel;
  cancel.expect = "DLG_ASSOCIATE";
  cancel.press = plat::kIdCancel;
  plat::script_push(cancel);
  plat::send_command(main_, ids::kLocalExec, plat::kButtonClicked);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(ReadAssociation("xyz"), "");

  plat::ScriptedAnswer ok;
  ok.expect = "DLG_ASSOCIATE";
  // Runs while the dialog is open, before its button is pressed. Field 121 holds the extension and
  // 122 the program.
  ok.before_press = [](plat::Hwnd dlg) {
    EXPECT_EQ(plat::get_item_text(dlg, 121), "xyz");  // the extension is filled in
    plat::set_item_text(dlg, 122, "/usr/bin/xdg-open");
  };
  ok.press = plat::kIdOk;
  plat::script_push(ok);
  plat::send_command(main_, ids::kLocalExec, plat::kButtonClicked);
  // Only the program was typed. The dialog adds " ^.xyz" when it stores the value, and the same
  // command then goes on to start the program.
  EXPECT_EQ(ReadAssociation("xyz"), "/usr/bin/xdg-open ^.xyz");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0],
            (std::vector<std::string>{"/usr/bin/xdg-open", plat::current_dir() + "/report.xyz"}));
}

// Whole extensions: "html" is stored as typed, "tar.gz" is found before "gz", and a name's
// last extension decides when no longer form has an association.
TEST_F(LocalPaneTest, ExecFindsWholeAndDoubleExtensions) {
  ASSERT_TRUE(WriteAssociation("tar.gz", "/usr/bin/file-roller ^.tar.gz"));
  ASSERT_TRUE(WriteAssociation("gz", "/usr/bin/zless ^.gz"));
  std::vector<std::vector<std::string>> started;
  SetProgramLaunchers({[&](const std::vector<std::string>& argv) {
                         started.push_back(argv);
                         return true;
                       },
                       {}});
  plat::ScriptedAnswer ok;
  ok.expect = "DLG_ASSOCIATE";
  ok.before_press = [](plat::Hwnd dlg) {
    EXPECT_EQ(plat::get_item_text(dlg, 121), "html");
    plat::set_item_text(dlg, 122, "/opt/Browsers/Firefox");
  };
  plat::script_push(ok);  // only the first "html" file asks
  struct Case {
    const char* name;
    const char* program;
  };
  // Longer forms are tried first. "log.1.gz" finds nothing for "1.gz" and falls back to "gz", and
  // "other.page.html" falls back from "page.html" to the "html" stored one round earlier. The
  // order of the last two rows therefore matters.
  for (const Case& c :
       {Case{"src.tar.gz", "/usr/bin/file-roller"}, Case{"log.1.gz", "/usr/bin/zless"},
        Case{"page.html", "/opt/Browsers/Firefox"},
        Case{"other.page.html", "/opt/Browsers/Firefox"}}) {
    // The file has to exist and the list has to be refilled before the name can be selected.
    testfiles::WriteBytes(c.name, "x");
    FillLocalPane(Window());
    Select(ids::kLocalFileList, {c.name});
    started.clear();
    plat::send_command(main_, ids::kLocalExec, plat::kButtonClicked);
    ASSERT_EQ(started.size(), 1u) << c.name;
    EXPECT_EQ(started[0],
              (std::vector<std::string>{c.program, plat::current_dir() + "/" + c.name}));
  }
  // Zero left over proves that the one queued answer was used, so the first "html" file did ask.
  EXPECT_EQ(plat::script_pending(), 0u);
  EXPECT_EQ(ReadAssociation("html"), "/opt/Browsers/Firefox ^.html");
  // An extension that could not be an INI key ("=" in a file name) is not written.
  plat::ScriptedAnswer odd;
  odd.expect = "DLG_ASSOCIATE";
  odd.texts = {{121, "a=b"}, {122, "/usr/bin/less"}};
  plat::script_push(odd);
  OpenAssociateDialog(main_);
  // Both keys are checked because an INI line starting "a=b=" would be read back as key "a", with
  // the rest as its value.
  EXPECT_EQ(ReadAssociation("a"), "");
  EXPECT_EQ(ReadAssociation("a=b"), "");
}

// One real start: a helper script writes every argument it got on its own line.
TEST_F(LocalPaneTest, RealViewerStartGetsTheExactArgument) {
  const fs::path out = root_ / "argv.out";
  // The blank in the script's name makes the quotes in the viewer setting below necessary.
  const fs::path helper = root_ / "show args.sh";
  // The script writes to a ".tmp" name and renames it at the end, so the output file appears only
  // when complete. The wait loop, which looks only for existence, depends on this.
  testfiles::WriteBytes(helper, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                    out.string() + ".tmp'\nmv '" + out.string() + ".tmp' '" +
                                    out.string() + "'\n");
  fs::permissions(helper, fs::perms::owner_all);
  const std::string hostile = "a \"b\" ;c $(touch pwned) `id`.txt";
  testfiles::WriteBytes(hostile, "x");
  g_program.settings.viewer = "\"" + helper.string() + "\" --flag";
  ASSERT_TRUE(StartViewer(AbsoluteLocalPath(Window().local_folder, hostile)));
  // The script runs as its own process, so the test polls: at most 200 rounds of 20 ms, about four
  // seconds, ending as soon as the file appears.
  for (int i = 0; i < 200 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Two lines mean two arguments. Quotes, "$(...)" and backticks come through unchanged, and so do
  // the blanks.
  EXPECT_EQ(testfiles::ReadBytes(out), "--flag\n" + plat::current_dir() + "/" + hostile + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(LocalPaneTest, DirInfoWritesTheListing) {
  const std::string path = (root_ / "dirinfo.txt").string();
  ASSERT_TRUE(WriteLocalDirInfo(Window(), path));
  const std::string text = testfiles::ReadBytes(path);
  // rfind with position 0 can match only at the start, which makes this a test for a prefix.
  EXPECT_EQ(text.rfind(" Directory of " + plat::current_dir() + "\n\n", 0), 0u);
  EXPECT_NE(text.find("subdir               <DIR>      "), std::string::npos);
  // The leading newline ties ".." to the start of a line. The date after the column is left out of
  // the comparison because it varies.
  EXPECT_NE(text.find("\n..                   <DIR>      "), std::string::npos);
  // Names fill 20 columns, then come a blank and the size set right in 10, so "100" ends at column
  // 31.
  EXPECT_NE(text.find("data.bin                    100 "), std::string::npos);
  EXPECT_EQ(text.find(".hidden"), std::string::npos);
}

TEST_F(LocalPaneTest, AssociateDialogListsAndRewritesAssociations) {
  // Stored with a capital key on purpose, as the dialog is expected to list it as "txt".
  ASSERT_TRUE(WriteAssociation("TXT", "/usr/bin/gedit ^.txt"));
  ASSERT_TRUE(WriteAssociation("log", "/usr/bin/less ^.log"));
  ASSERT_TRUE(WriteAssociation("md", "/usr/bin/gedit --new-window ^.md"));
  ASSERT_TRUE(WriteAssociation("json", "/opt/Tools/MyViewer ^.json"));
  plat::ScriptedAnswer a;
  a.expect = "DLG_ASSOCIATE";
  a.before_press = [](plat::Hwnd dlg) {
    const plat::Hwnd ext = plat::item(dlg, 121);
    const plat::Hwnd prog = plat::item(dlg, 122);
    EXPECT_GE(plat::list_find_exact(ext, "txt"), 0);  // keys lower-cased
    EXPECT_GE(plat::list_find_exact(ext, "log"), 0);
    // Four associations but three programs: the two gedit values count as one, although one of
    // them carries an option.
    EXPECT_EQ(plat::list_count(prog), 3);  // "/usr/bin/gedit" once, the case kept
    EXPECT_GE(plat::list_find_exact(prog, "/opt/Tools/MyViewer"), 0);
    // Reads the stored text itself, so the check on letter case holds however the lookup compares.
    EXPECT_EQ(plat::list_text(prog, plat::list_find_exact(prog, "/opt/Tools/MyViewer")),
              "/opt/Tools/MyViewer");
    // The choice is set from code and then announced with the message a user's choice would send.
    // The program field is filled in answer to that message.
    plat::list_set_cur_sel(ext, plat::list_find_exact(ext, "log"));
    plat::send_command(dlg, 121, plat::kComboSelChange);
    EXPECT_EQ(plat::get_item_text(dlg, 122), "/usr/bin/less ^.log");
    // Browse puts the chosen path into the program field, its case kept.
    plat::ScriptedAnswer chosen;
    chosen.expect = "FileOpen";
    chosen.texts = {{0, "/opt/Tools/MyViewer"}};
    // Queued from inside the outer dialog's callback, because Browse opens the file dialog within
    // the next call and needs its answer ready by then.
    plat::script_push(chosen);
    plat::send_command(dlg, 123, plat::kButtonClicked);
    EXPECT_EQ(plat::get_item_text(dlg, 122), "/opt/Tools/MyViewer");
    plat::set_item_text(dlg, 122, "/usr/bin/less ^.log");
    // The same program for another extension: the part from "^" on names the new one.
    plat::set_item_text(dlg, 121, "cfg");
    // The picture is only stored in the build tree. No expectation depends on it.
    const std::string dir = std::string(KORVEL_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    plat::grab_to_png(dlg, dir + "/DLG_ASSOCIATE.png");
  };
  a.press = plat::kIdOk;
  plat::script_push(a);
  OpenAssociateDialog(main_);
  // The typed value still ended in "^.log". Saving under "cfg" rewrites that part, and the entry
  // for "log" stays as it was.
  EXPECT_EQ(ReadAssociation("cfg"), "/usr/bin/less ^.cfg");
  EXPECT_EQ(ReadAssociation("log"), "/usr/bin/less ^.log");
}

}  // namespace
