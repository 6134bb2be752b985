// The remote pane's lists filled by ParseListing, the host-type list, and the capability buttons,
// on real controls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/listing/host_types.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/app/gui_host.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/engine_lists.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"

namespace {

// Runs listing files through ParseListing into real list controls and reads the results back from
// those controls. The fixture builds a bare window with the two lists and four buttons under the
// ids of the remote pane, registers it with GuiWindows, and picks a path in a new folder. A
// typical test sets the host type, writes a listing to that path, parses it and compares texts and
// item values. Two more tests use the same window for the host type list and for the buttons that
// follow the session's capabilities.
class RemotePane : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    g_program.profile = SessionProfile{};
    plat::WindowSpec desc;
    desc.class_name = "KORVELTEST";
    desc.proc = [](plat::Hwnd, const plat::Message&) { return false; };
    window_ = plat::create_window(desc);
    ASSERT_NE(window_, plat::kNoWindow);
    // Sorted, so the expected directory texts are in sort order and not in listing order: the
    // first test lists pub before .. and reads them back the other way round.
    dirs_ = plat::create_control(window_, {plat::ControlKind::ListBox, ids::kRemoteDirList, "",
                                           plat::kStyleSorted, 0, 0, 100, 100});
    // Not sorted, so files stay in listing order. Long entries hold a tab between name and
    // details, which the tab stops line up.
    files_ = plat::create_control(
        window_,
        {plat::ControlKind::ListBox, ids::kRemoteFileList, "",
         plat::kStyleMultiSel | plat::kStyleTabStops | plat::kStyleHScroll, 0, 0, 100, 100});
    for (int id : {ids::kRemoteMkDir, ids::kRemoteRmDir, ids::kRemoteRename, ids::kRemoteDelete})
      plat::create_control(window_,
                           {plat::ControlKind::Button, id, "x", plat::kStyleNone, 0, 0, 10, 10});
    GuiWindows().Adopt(window_);  // the main window's remote pane, without the rest of it
    path_ = (testdirs::NewDir("lists") / "listing.txt").string();
  }
  // The window is looked up by its handle and released while it still exists, then destroyed.
  // Tests that write no listing leave nothing to delete, and the result of remove is ignored.
  void TearDown() override {
    GuiWindows().Release(*GuiWindows().Find(window_));
    plat::destroy_window(window_);
    std::remove(path_.c_str());
  }
  void Write(const std::string& text) {
    // Binary mode keeps the line ends exactly as the test wrote them.
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::vector<std::string> Texts(plat::Hwnd list) {
    std::vector<std::string> out;
    for (int i = 0; i < plat::list_count(list); ++i) out.push_back(plat::list_text(list, i));
    return out;
  }
  plat::Hwnd window_ = 0, dirs_ = 0, files_ = 0;
  std::string path_;
};

// The stale items must disappear from both lists. The listing has its own .. entry, and the
// directory list must still show it once.
TEST_F(RemotePane, ParseListingFillsBothListsWithSizesAndExtent) {
  g_program.profile.host_type = host::kUnix;
  g_program.settings.longdir = 1;
  plat::list_add(dirs_, "stale");
  plat::list_add(files_, "stale");
  WithProgramConfig();  // as a command hands the session the settings
  Write(
      "total 3\n"
      "drwxr-xr-x   2 ftp ftp 4096 Jan 15 14:05 pub\n"
      "drwxr-xr-x   2 ftp ftp 4096 Jan 15 14:05 ..\n"
      "-rw-r--r--   1 ftp ftp 1234 Jan 15  1995 readme.txt\n"
      "-rw-r--r--   1 ftp ftp   99 Jan 15  1995 a-much-longer-file-name.tar.gz\n");
  ParseListing(window_, path_);
  EXPECT_EQ(Texts(dirs_), (std::vector<std::string>{"..", "pub"}));
  ASSERT_EQ(plat::list_count(files_), 2);
  // The name is padded to twelve characters before the tab. A listing line that gives a year has
  // no time of day, so the time shows as 00:00.
  EXPECT_EQ(plat::list_text(files_, 0), "readme.txt  \t| 950115 00:00       1234");
  // The size travels as the item's value too, so it can be read without parsing the text.
  EXPECT_EQ(plat::list_value(files_, 0), 1234);
  EXPECT_EQ(plat::list_value(files_, 1), 99);
  EXPECT_GT(plat::list_horizontal_extent(files_), 0);
}

// A listing that can't be opened still empties the old files and leaves .. as the one directory,
// so the user can go up from there.
TEST_F(RemotePane, MissingFileLeavesDotDotAndLogs) {
  g_program.profile.host_type = host::kUnix;
  plat::list_add(files_, "stale");
  ParseListing(window_, path_ + ".missing");
  EXPECT_EQ(Texts(dirs_), std::vector<std::string>{".."});
  EXPECT_EQ(plat::list_count(files_), 0);
  bool logged = false;
  // The whole store is searched because the position of the message among the log lines does not
  // matter here.
  for (const std::string& l : g_program.log.lines)
    logged |= l == "couldn't open " + path_ + ".missing for read.";
  EXPECT_TRUE(logged);
}

TEST_F(RemotePane, RsxKeepsItsDirectoriesWithoutDoubles) {
  g_program.profile.host_type = host::kRsx11m;
  WithProgramConfig();
  plat::list_add(dirs_, "[001,001]");
  Write("001002.DIR;1   1.  15-JAN-95\n001001.DIR;1   1.  15-JAN-95\nA.TXT;1  1.  15-JAN-95\n");
  ParseListing(window_, path_);
  ParseListing(window_, path_);
  EXPECT_EQ(Texts(dirs_), (std::vector<std::string>{"[001,001]", "[001,002]"}));
  EXPECT_EQ(Texts(files_), std::vector<std::string>{"A.TXT;1"});
}

// The list is sorted by name, so a position says nothing about the host type's number. The choice
// has to be mapped back to its number, and no selection reads as kAuto.
TEST_F(RemotePane, HostTypeListMapsBackToNumbers) {
  plat::Hwnd combo = plat::create_control(
      window_, {plat::ControlKind::DropList, 500, "", plat::kStyleSorted, 0, 0, 100, 200});
  FillHostTypeList(combo, host::kIbmMvs);
  EXPECT_EQ(plat::list_count(combo), 38);
  EXPECT_EQ(plat::list_text(combo, plat::list_cur_sel(combo)), "IBM MVS");
  EXPECT_EQ(ReadHostTypeChoice(combo), host::kIbmMvs);
  plat::list_set_cur_sel(combo, plat::list_find_exact(combo, "Tandem"));
  EXPECT_EQ(ReadHostTypeChoice(combo), host::kTandem);
  plat::list_set_cur_sel(combo, -1);
  EXPECT_EQ(ReadHostTypeChoice(combo), host::kAuto);
}

// Two capabilities are switched on and the other two are left alone. The buttons of those two must
// end up disabled, which shows that the update switches buttons off as well as on.
TEST_F(RemotePane, ButtonsFollowTheCapabilities) {
  ActiveSession().caps.can_mkd = 1;
  ActiveSession().caps.can_delete = 1;
  UpdateRemoteCapabilityButtons(window_, ActiveSession().caps);
  EXPECT_TRUE(plat::is_enabled(plat::item(window_, ids::kRemoteMkDir)));
  EXPECT_FALSE(plat::is_enabled(plat::item(window_, ids::kRemoteRmDir)));
  EXPECT_FALSE(plat::is_enabled(plat::item(window_, ids::kRemoteRename)));
  EXPECT_TRUE(plat::is_enabled(plat::item(window_, ids::kRemoteDelete)));
}

}  // namespace
