// The settings dialogs acting on the real main window: the remote file list rebuilt when
// "SORTLBX" changes, the relayout when "LAYOUT" changes, the window placement with the split
// positions, and the custom font chosen from the program options.
#include <gtest/gtest.h>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/program.h"
#include "gui/dialogs/session_options.h"
#include "gui/resources/options_dialog_templates.h"
#include "gui/resources/session_options_templates.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/options_dialogs.h"
#include "support/ini_fixture.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/window_commands.h"

namespace {

// These tests run the settings dialogs against a real main window and check what changes in it.
// FromHub queues two answers, one for the hub and one for the dialog its button opens, so the
// inner dialog runs and closes while the hub is still open. The tests then compare window handles,
// rectangles, list contents and INI values from before and after. The fixture creates the window
// anew for each test and waits for its connection before destroying it. List entries are selected
// by their stored value, so their order doesn't matter.
void SelectByValueForTest(plat::Hwnd list, long value) {
  for (int i = 0; i < plat::list_count(list); ++i)
    if (plat::list_value(list, i) == value) plat::list_set_cur_sel(list, i);
}

class OptionsOnMainWindowTest : public IniFixture {
 protected:
  void SetUp() override {
    IniFixture::SetUp();
    // Comes before the window is created, so its lists don't start with font state left by an
    // earlier test.
    ResetListFontState();
    g_program.profile.name = "site";
    main_ = CreateMainWindow(10, 10, 640, 400);
    ASSERT_NE(main_, plat::kNoWindow);
    plat::show_window(main_, plat::ShowCmd::Normal);
    plat::pump_events();
  }
  void TearDown() override {
    // A connection still at work has to finish before its window is destroyed below.
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    // A test may have closed the window already.
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    IniFixture::TearDown();
  }
  plat::Hwnd RemoteFiles() const { return plat::item(main_, ids::kRemoteFileList); }
  // Opens the hub and, from it, one of its dialogs answered by `inner`.
  void FromHub(int button, plat::ScriptedAnswer inner) {
    plat::ScriptedAnswer hub;
    hub.expect = "DLG_OPTIONS";
    // The button id is captured by value. The command returns only when the inner dialog has
    // closed, and after that the hub itself is left through kLeave.
    hub.before_press = [button](plat::Hwnd dlg) {
      plat::send_command(dlg, button, plat::kButtonClicked);
    };
    hub.press = opt_ids::kLeave;
    // The order matters: the hub opens first and takes the first answer, leaving the second for
    // the dialog it opens.
    plat::script_push(hub);
    plat::script_push(std::move(inner));
    RunOptionsDialog(main_);
  }
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(OptionsOnMainWindowTest, RemoteFileListIsRebuiltOnlyWhenSortingChanges) {
  // The repeated 1 is the case without a change, where the list must keep its window.
  for (int sort : {0, 1, 1}) {
    const plat::Hwnd before = RemoteFiles();
    // Read anew in each round, so the first one is right whatever SORTLBX starts with.
    const int was = g_program.settings.sortlbx;
    plat::ScriptedAnswer a;
    a.expect = "DLG_SES_OPTIONS";
    a.checks = {{sesopt_ids::kSortLbx, sort}};
    a.press = sesopt_ids::kSave;
    FromHub(opt_ids::kSessionOptions, a);
    EXPECT_EQ(g_program.settings.sortlbx, sort);
    if (sort != was) {
      // A rebuilt list is a new window, so a different handle shows the rebuild.
      EXPECT_NE(RemoteFiles(), before) << sort;
    } else {
      EXPECT_EQ(RemoteFiles(), before) << sort;
    }
    EXPECT_TRUE(plat::is_window(RemoteFiles()));
  }
}

TEST_F(OptionsOnMainWindowTest, NewHostTypeWhileConnectedParsesTheListingAgain) {
  const std::string listing = (dir_ / "DIRlisting").string();
  // A line with the date first, as NT servers send it, while the profile set next says UNIX.
  std::ofstream(listing) << "01-15-95  02:05PM                 1234 readme.txt\r\n";
  g_program.profile.host_type = host::kUnix;
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  // The server needs this step in its script before the PWD command below is sent.
  server.Expect("PWD").Reply("257 \"/\" is current");
  ASSERT_TRUE(guitest::LogOnToScriptedServer(main_, server));
  // The listing shown came in NT's form while the profile said UNIX; PWD lets the window see it.
  guitest::WindowSession(main_).listing_file = listing;
  ASSERT_TRUE(guitest::RunCommand(main_, ids::kMenuPwd, plat::kMenuCommand));
  // RemoteFiles() is looked up at each call, because a handle kept from before the dialog could
  // belong to a replaced list.
  auto files = [this] {
    std::vector<std::string> v;
    for (int i = 0; i < plat::list_count(RemoteFiles()); ++i)
      v.push_back(plat::list_text(RemoteFiles(), i));
    return v;
  };
  plat::ScriptedAnswer a;
  a.expect = "DLG_SES_OPTIONS";
  a.before_press = [](plat::Hwnd dlg) {
    SelectByValueForTest(plat::item(dlg, sesopt_ids::kHostType), host::kMicrosoftNt);
  };
  a.press = sesopt_ids::kSave;
  FromHub(opt_ids::kSessionOptions, a);
  // The list is read only after the connection has come to rest, since saving the new type can
  // leave work for it.
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  EXPECT_EQ(g_program.profile.host_type, host::kMicrosoftNt);
  EXPECT_EQ(Read("site", "TYPE"), std::to_string(host::kMicrosoftNt));
  EXPECT_EQ(files(), std::vector<std::string>{"readme.txt"});
}

TEST_F(OptionsOnMainWindowTest, LayoutChangeRearrangesTheWindowAtOnce) {
  const plat::Rect before = plat::window_rect(plat::item(main_, ids::kRemoteFileList));
  plat::ScriptedAnswer a;
  a.expect = "DLG_PROG_OPTIONS";
  a.checks = {{prog_ids::kLayout, 1}};
  FromHub(opt_ids::kProgramOptions, a);
  EXPECT_EQ(g_program.settings.layout, 1);
  EXPECT_TRUE(plat::is_visible(main_));
  const plat::Rect after = plat::window_rect(plat::item(main_, ids::kRemoteFileList));
  // A change in any one of the four values is enough; the exact new layout is not fixed here.
  EXPECT_TRUE(after.x != before.x || after.y != before.y || after.w != before.w ||
              after.h != before.h);
}

TEST_F(OptionsOnMainWindowTest, PlacementCarriesTheSplitPositions) {
  // The split positions are set directly and must come out as the fifth and sixth numbers of LOC,
  // after x, y, width and height.
  guitest::StateOf(main_).layout.split_x = 264;
  guitest::StateOf(main_).layout.split_y = 166;
  SaveWindowPlacement(main_);
  const plat::Rect r = plat::window_rect(main_);
  EXPECT_EQ(Read("_config_", "LOC"), std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                         std::to_string(r.w) + "," + std::to_string(r.h) +
                                         ",264,166");
  EXPECT_EQ(Read("_config_", "MAXIMIZE"), "<absent>");
}

TEST_F(OptionsOnMainWindowTest, CustomFontIsStoredEvenWhenTheOptionsAreCancelled) {
  g_program.settings.font = 1;
  plat::ScriptedAnswer a;
  a.expect = "DLG_PROG_OPTIONS";
  a.before_press = [](plat::Hwnd dlg) {
    // The old button is cleared and the custom one checked before the click is sent, so the group
    // looks as it would after a user's choice.
    plat::set_check(plat::item(dlg, prog_ids::kFontFirst + 1), 0);
    plat::set_check(plat::item(dlg, prog_ids::kFontCustom), 1);
    plat::send_command(dlg, prog_ids::kFontCustom, plat::kButtonClicked);
  };
  a.press = prog_ids::kCancel;
  // The options dialog opens first and the font dialog from inside it, so the answers are queued
  // in that order.
  plat::script_push(a);
  plat::ScriptedAnswer font;
  font.expect = "ChooseFont";
  // Entry 0 is the font name and entry 1 its height.
  font.texts = {{0, "DejaVu Sans Mono"}, {1, "-13"}};
  plat::script_push(font);
  EXPECT_EQ(RunProgramOptionsDialog(main_), 0);
  // FONT is 4 although the dialog returned 0: the font choice is written at once and not undone by
  // the cancel.
  EXPECT_EQ(Read("_config_", "FONT"), "4");
  EXPECT_EQ(Read("_config_", "FNAME"), "DejaVu Sans Mono");
  // The height is stored as an unsigned 16-bit number: 65536 - 13 = 65523.
  EXPECT_EQ(Read("_config_", "FHEIGHT"), "65523");
}

}  // namespace
