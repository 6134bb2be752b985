// The real main window offscreen: its 43 controls at the computed places in both arrangements,
// relayout on resize, the splitters, the status-frame double click, the remote list rebuilt with
// "SORTLBX", the list font, and screenshots of the window for looking at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/app/gui_host.h"
#include "gui/app/startup.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

// Opens a main window from the global program state and compares what it does with a layout worked
// out a second time from the same inputs. SetUp gives g_program, the pane lists and the list fonts
// a fresh start, and Open then builds the window, so settings meant to shape it from the beginning
// must be changed between the two. Mouse and cursor cases hand a message straight to WNDPROC,
// whose return value tells whether it was handled, and then read the layout state or the controls'
// rectangles. A relayout needs a size change or a finished drag; storing a new value is not
// enough.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("mainwin");
    fs::create_directories(dir_);
    // Settings are replaced before UseIniFile, because replacing them afterwards would also wipe
    // settings.ini_path, which the custom font case writes to.
    g_program.settings = ProgramSettings{};
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    ResetPaneLists();
    g_program.log = MessageLog{};
    ResetListFontState();
  }
  void TearDown() override {
    // The log window goes first, while main_ can still be used to find it. The is_window check
    // covers a test that has already destroyed its window, and the pump handles leftover events
    // before the folder disappears.
    CloseLogWindow(main_);
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    fs::remove_all(dir_);
  }

  // Looked up on every call instead of being stored, so it follows main_ when a test opens another
  // window.
  MainWindow& Win() const { return guitest::StateOf(main_); }
  MainLayoutState& Layout() const { return Win().layout; }
  plat::Hwnd ControlAt(int row) const { return Win().Control(row); }
  // The leading :: reaches the free function; without it the name would find this member, which
  // takes no argument.
  plat::Hwnd LogWindow() const { return ::LogWindow(main_); }

  // Opens the main window with the given client size.
  void Open(int client_w, int client_h) {
    main_ = CreateMainWindow(10, 10, client_w, client_h);
    ASSERT_NE(main_, plat::kNoWindow);
    plat::show_window(main_, plat::ShowCmd::Normal);
    plat::pump_events();
    ResizeClient(client_w, client_h);
  }
  void ResizeClient(int client_w, int client_h) {
    const plat::Rect outer = plat::window_rect(main_);
    const plat::Size inner = plat::client_size(main_);
    // The frame's thickness is the outer size less the client size, and it is added to the wanted
    // client size. With an outer width of 650 around a client of 640, asking for 800 sets 810.
    plat::set_window_rect(
        main_, {outer.x, outer.y, client_w + outer.w - inner.w, client_h + outer.h - inner.h});
    plat::pump_events();
    const plat::Size now = plat::client_size(main_);
    ASSERT_EQ(now.w, client_w);
    ASSERT_EQ(now.h, client_h);
  }
  // Feeds ComputeMainLayout the unscaled base units, so the result only matches a window whose
  // layout is not shrunk by the scale setting. It shows that the window applied the computation,
  // not that the computation itself is right.
  LayoutResult Expected() const {
    const plat::FontMetrics u = plat::dialog_base_units();
    const plat::Size cs = plat::client_size(main_);
    LayoutInput in;
    in.client_w = cs.w;
    in.client_h = cs.h;
    in.bx = u.avg_char_width;
    in.by = u.height;
    in.layout = g_program.settings.layout;
    in.bontop = g_program.settings.bontop;
    // The stored splits go in, not split_x_used and split_y_used: a window that stored a split
    // without laying out again then fails the comparison.
    in.split_x = Layout().split_x;
    in.split_y = Layout().split_y;
    return ComputeMainLayout(in);
  }
  // A child's window_rect is compared with the layout's client coordinates without conversion. A
  // missing control ends the loop, while a wrong position is only noted, so one run lists all the
  // misplaced rows.
  void ExpectControlsAt(const LayoutResult& expected) {
    for (int row = 0; row < kChildControlCount; ++row) {
      const plat::Hwnd ctrl = ControlAt(row);
      ASSERT_NE(ctrl, plat::kNoWindow) << row;
      const plat::Rect r = plat::window_rect(ctrl);
      const plat::Rect& e = expected.place[row];
      EXPECT_EQ(r.x, e.x) << "row " << row;
      EXPECT_EQ(r.y, e.y) << "row " << row;
      // A width or height below zero leaves the control without a visible area.
      EXPECT_TRUE(r.w == e.w || (e.w < 0 && r.w == 0)) << "row " << row << ": " << r.w;
      EXPECT_TRUE(r.h == e.h || (e.h < 0 && r.h == 0)) << "row " << row << ": " << r.h;
    }
  }
  // Forces a paint so that the frames (and the status frame) are recorded.
  void Paint() {
    plat::update_now(main_);
    plat::pump_events();
  }

  fs::path dir_;
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(MainWindowTest, CreatesTheControlsAtTheirPlaces) {
  Open(640, 400);
  EXPECT_NE(GuiWindows().Find(main_), nullptr);
  ExpectControlsAt(Expected());
  // Fewer than the child controls: the remaining ten stay out of the tab order.
  EXPECT_EQ(Layout().tab_order.size(), 33u);
  EXPECT_EQ(Win().log_controls.upper_status, ControlAt(rows::kStatusUpper));
  EXPECT_EQ(Win().log_controls.lower_status, ControlAt(rows::kStatusLower));
  EXPECT_EQ(plat::get_text(ControlAt(rows::kLocalMask)), "*.*");
  // Two numberings reach the same control: ids:: values are item ids for plat::item and commands,
  // rows:: values index the window's controls and LayoutResult::place.
  EXPECT_EQ(plat::get_text(plat::item(main_, ids::kConnect)), "連線[&C]");
  EXPECT_EQ(plat::get_text(ControlAt(rows::kSendArrow)), "-->");
  EXPECT_EQ(plat::focus(), ControlAt(rows::kConnect));
}

TEST_F(MainWindowTest, SplitsFromTheStartupPlacement) {
  ResetStartupState();
  // The last two numbers are the splits, x then y; the first four repeat the geometry that Open
  // asks for. It must be set before Open, since the window takes its splits from here while it is
  // created.
  g_startup.placement = ParseLocation("10,10,640,400,300,200");
  Open(640, 400);
  // Cleared at once so that later tests do not inherit the placement. The checks below still see
  // 300, so the window holds its own copy.
  ResetStartupState();
  EXPECT_EQ(Layout().split_x_used, 300);
  EXPECT_EQ(Layout().split_y_used, 200);
  EXPECT_EQ(Layout().startup_split_x, 300);
  // The remote pane begins one average character width to the right of the divider: at a width of
  // 8, x is 308.
  EXPECT_EQ(plat::window_rect(ControlAt(rows::kRemoteDirs)).x,
            300 + plat::dialog_base_units().avg_char_width);
}

TEST_F(MainWindowTest, StackedAndButtonsOnTop) {
  g_program.settings.layout = 1;
  g_program.settings.bontop = 1;
  Open(640, 400);
  ExpectControlsAt(Expected());
  EXPECT_EQ(plat::get_text(ControlAt(rows::kSendArrow)), "送出");
  EXPECT_EQ(plat::get_text(ControlAt(rows::kRecvArrow)), "接收   ");
  EXPECT_EQ(plat::window_rect(ControlAt(rows::kConnect)).y, 1);
}

TEST_F(MainWindowTest, ResizeLaysOutAgainAndResetsSplitsAfterConnect) {
  Open(640, 400);
  // Only stored here; the size change that follows is what applies it.
  Layout().split_x = 300;
  ResizeClient(800, 500);
  EXPECT_EQ(Layout().split_x, 300) << "kept before the connect command";
  ExpectControlsAt(Expected());
  // With this flag set, a size change drops the stored split for the default of 33 average
  // character widths: at a width of 8, 300 becomes 264.
  Layout().reset_split_on_resize = true;
  ResizeClient(900, 500);
  EXPECT_EQ(Layout().split_x, 33 * plat::dialog_base_units().avg_char_width);
  ExpectControlsAt(Expected());
}

TEST_F(MainWindowTest, DraggingTheDividers) {
  Open(800, 500);
  const int old_x = Layout().split_x_used;
  plat::Message m;
  m.type = plat::Msg::MouseDown;
  m.x = old_x;
  m.y = 10;
  ASSERT_TRUE(WNDPROC(main_, m));
  EXPECT_TRUE(Layout().drag_vertical);
  EXPECT_TRUE(Layout().bar_shown);
  // The drag bar is three pixels wide and centred on the pointer: pressed at 264 it covers 263 to
  // 265. After a move of 50 its left edge is therefore at old_x + 49.
  EXPECT_EQ(Layout().bar.x, old_x - 1);
  EXPECT_EQ(Layout().bar.w, 3);
  m.type = plat::Msg::MouseMove;
  m.x = old_x + 50;
  EXPECT_TRUE(WNDPROC(main_, m));
  EXPECT_EQ(Layout().bar.x, old_x + 49);
  // The message is reused, so the release happens at the x of the last move, and that x becomes
  // the split.
  m.type = plat::Msg::MouseUp;
  EXPECT_TRUE(WNDPROC(main_, m));
  EXPECT_FALSE(Layout().bar_shown);
  EXPECT_EQ(Layout().split_x, old_x + 50);
  ExpectControlsAt(Expected());

  // Horizontal divider, released above the lists: corrected to the top limit.
  m.type = plat::Msg::MouseDown;
  m.x = 5;
  // Three pixels below the divider still counts as a hit, and x = 5 keeps the press away from the
  // vertical one.
  m.y = Layout().split_y_used + 3;
  ASSERT_TRUE(WNDPROC(main_, m));
  EXPECT_TRUE(Layout().drag_horizontal);
  m.type = plat::Msg::MouseUp;
  // No move is sent before this release, so the release point alone decides the split.
  m.y = 2;
  EXPECT_TRUE(WNDPROC(main_, m));
  // Integer division cuts the fraction: a height of 13 gives 403 / 8 = 50.
  EXPECT_EQ(Layout().split_y, (31 * plat::dialog_base_units().height) / 8);
  ExpectControlsAt(Expected());

  // Past the right edge: the local pane collapses.
  m.type = plat::Msg::MouseDown;
  // Read again, because the divider has moved since old_x was taken.
  m.x = Layout().split_x_used;
  m.y = 10;
  ASSERT_TRUE(WNDPROC(main_, m));
  m.type = plat::Msg::MouseUp;
  m.x = 900;
  EXPECT_TRUE(WNDPROC(main_, m));
  EXPECT_EQ(Layout().split_x, 1);

  // A press away from both dividers starts nothing.
  m.type = plat::Msg::MouseDown;
  m.x = 400;
  m.y = 10;
  EXPECT_FALSE(WNDPROC(main_, m));
  // Also shows that the earlier releases cleared their drag flags.
  EXPECT_FALSE(Layout().drag_vertical || Layout().drag_horizontal);
}

TEST_F(MainWindowTest, CursorChoice) {
  Open(640, 400);
  plat::Message m;
  m.type = plat::Msg::SetCursor;
  m.x = Layout().split_x_used;
  m.y = 10;
  EXPECT_TRUE(WNDPROC(main_, m)) << "split cursor over the vertical divider";
  m.x = 5;
  m.y = Layout().split_y_used;
  EXPECT_TRUE(WNDPROC(main_, m)) << "split cursor over the horizontal divider";
  m.x = 400;
  m.y = 10;
  EXPECT_FALSE(WNDPROC(main_, m)) << "the default cursor elsewhere";
  {
    const guitest::BusyHold busy(main_);  // a command's work runs on the connection
    // The message is still the one at 400,10 that was just refused, so only the busy hold can
    // change the answer.
    EXPECT_TRUE(WNDPROC(main_, m)) << "the wait cursor everywhere while busy";
  }
}

// The real pointer over a list, a button, an edit or the window itself: the wait cursor shows
// everywhere while busy; otherwise each keeps its own.
TEST_F(MainWindowTest, BusyCursorOverEveryControl) {
  Open(640, 400);
  const plat::Hwnd targets[] = {ControlAt(rows::kLocalFiles), ControlAt(rows::kRemoteDirs),
                                ControlAt(rows::kConnect), ControlAt(rows::kLocalMask), main_};
  // Busy comes first, so the second pass also proves that the wait cursor goes away once the hold
  // is released at the end of the first.
  for (int busy : {1, 0}) {
    std::optional<guitest::BusyHold> hold;
    if (busy == 1) hold.emplace(main_);
    for (plat::Hwnd t : targets) {
      plat::simulate_mouse(t, plat::Msg::MouseMove, 3, 3);
      EXPECT_EQ(plat::cursor_shape(t) == plat::CursorShape::MyWait, busy == 1)
          << t << " busy " << busy;
    }
  }
  // Not busy, a control near a divider keeps its own cursor; the window's area shows the split.
  const plat::Hwnd files = ControlAt(rows::kLocalFiles);
  plat::simulate_mouse(files, plat::Msg::MouseMove, 3, 1);
  EXPECT_EQ(plat::cursor_shape(files), plat::CursorShape::Arrow);
  plat::simulate_mouse(main_, plat::Msg::MouseMove, Layout().split_x_used, 20);
  EXPECT_EQ(plat::cursor_shape(main_), plat::CursorShape::SplitH);
}

// Captions are drawn on the button face: the group frames' top lines do not cross them.
TEST_F(MainWindowTest, CaptionsCoverTheFrameLines) {
  Open(640, 400);
  const LayoutResult& l = Layout().last_layout;
  ASSERT_TRUE(l.has_group_frames);
  const plat::Pixels px = plat::render_pixels(main_);
  ASSERT_FALSE(px.empty());
  const plat::Color highlight = plat::sys_color(plat::SysColor::ButtonHighlight);
  // Widths must be measured in the font the captions are painted with, or the pixel ranges below
  // would miss the text's end.
  const plat::FontId font = SelectCaptionFont(Win());
  struct Case {
    Point at;
    const char* text;
    FrameRect frame;
  };
  for (const Case& c : {Case{l.local_caption, LocalCaptionText(), l.local_group},
                        Case{l.remote_caption, RemoteCaptionText(), l.remote_group}}) {
    const int width = plat::text_width(font, c.text);
    // The frame line has to run through the caption's height, or finding no line pixels under the
    // text would prove nothing. For a caption at y = 2 and 13 high, the line must lie in 3 to 14.
    ASSERT_GT(c.frame.top, c.at.y);
    ASSERT_LT(c.frame.top, c.at.y + plat::font_metrics(font).height);
    int crossed = 0, beside = 0;
    for (int x = c.at.x; x < c.at.x + width; ++x) crossed += px.at(x, c.frame.top) == highlight;
    // Skips two pixels after the text and tests the next ten: a caption at x = 20 and 60 wide
    // gives 82 to 91. Ten hits prove that the line is really drawn in this colour, which gives the
    // zero above its meaning.
    for (int x = c.at.x + width + 2; x < c.at.x + width + 12; ++x)
      beside += px.at(x, c.frame.top) == highlight;
    EXPECT_EQ(crossed, 0) << c.text;
    EXPECT_EQ(beside, 10) << "the frame line goes on after the caption";
  }
}

TEST_F(MainWindowTest, StackedArrangementHasNoSplitters) {
  g_program.settings.layout = 1;
  Open(640, 400);
  plat::Message m;
  m.type = plat::Msg::MouseDown;
  m.x = Layout().split_x_used;
  m.y = 10;
  EXPECT_FALSE(WNDPROC(main_, m));
  EXPECT_FALSE(Layout().drag_vertical);
  m.type = plat::Msg::SetCursor;
  EXPECT_FALSE(WNDPROC(main_, m));
}

TEST_F(MainWindowTest, DoubleClickStrictlyInsideTheStatusFrameOpensTheLog) {
  Open(640, 400);
  // The double click is tested against the frame recorded by painting, so a paint must come first.
  Paint();
  ASSERT_TRUE(Layout().status_frame_valid);
  const FrameRect f = Layout().status_frame;
  EXPECT_EQ(f.left, plat::window_rect(ControlAt(rows::kStatusUpper)).x - 5);
  plat::Message m;
  m.type = plat::Msg::DoubleClick;
  m.x = f.left;
  // Half way down the frame, so that only x decides between border and inside.
  m.y = (f.top + f.bottom) / 2;
  WNDPROC(main_, m);
  EXPECT_EQ(LogWindow(), plat::kNoWindow) << "on the border";
  m.x = f.left + 1;
  WNDPROC(main_, m);
  EXPECT_NE(LogWindow(), plat::kNoWindow);
  EXPECT_NE(Win().log_controls.log_window_text, plat::kNoWindow);
}

TEST_F(MainWindowTest, LogButtonOpensTheLogWindow) {
  Open(640, 400);
  plat::send_command(main_, ids::kLogWindow, plat::kButtonClicked);
  plat::pump_events();
  EXPECT_NE(LogWindow(), plat::kNoWindow);
}

TEST_F(MainWindowTest, RecreatedRemoteFileListFollowsSortlbx) {
  Open(640, 400);
  const plat::Hwnd old = ControlAt(rows::kRemoteFiles);
  // Handle and place are taken now, because rebuilding destroys the old control.
  const plat::Rect place = plat::window_rect(old);
  g_program.settings.sortlbx = 1;
  RecreateRemoteFileList(Win());
  const plat::Hwnd now = ControlAt(rows::kRemoteFiles);
  ASSERT_NE(now, plat::kNoWindow);
  EXPECT_NE(now, old);
  EXPECT_FALSE(plat::is_window(old));
  // The new list keeps the old item id, so lookups by id go on working.
  EXPECT_EQ(plat::item(main_, ids::kRemoteFileList), now);
  const plat::Rect r = plat::window_rect(now);
  EXPECT_EQ(r.x, place.x);
  EXPECT_EQ(r.w, place.w);
  // tab_order holds plain handles: the new one must be in it and the destroyed one gone.
  EXPECT_NE(std::find(Layout().tab_order.begin(), Layout().tab_order.end(), now),
            Layout().tab_order.end());
  EXPECT_EQ(std::find(Layout().tab_order.begin(), Layout().tab_order.end(), old),
            Layout().tab_order.end());
  // Added in the wrong order on purpose: "alpha" at index 0 shows that the list sorts by itself.
  plat::list_add(now, "zeta");
  plat::list_add(now, "alpha");
  EXPECT_EQ(plat::list_text(now, 0), "alpha");
  EXPECT_EQ(plat::get_font(now), SelectListFont());
}

TEST_F(MainWindowTest, CustomListFontOnTheListsAndMasks) {
  // The temporary stream closes at the end of the statement, so the file is complete before Open
  // reads it. Only FONT is given; the height and weight checked below are defaults.
  std::ofstream(g_program.settings.ini_path) << "[_config_]\nFONT=4\n";
  Open(640, 400);
  const plat::FontId f = plat::get_font(plat::item(main_, ids::kLocalFileList));
  EXPECT_EQ(f, g_list_fonts.custom_font);
  EXPECT_EQ(plat::get_font(plat::item(main_, ids::kRemoteMask)), f);
  const plat::FontSpec desc = plat::font_spec(f);
  EXPECT_EQ(desc.height, -11);
  EXPECT_EQ(desc.weight, 400);
  EXPECT_TRUE(desc.fixed_pitch) << desc.face;
  // "Courier New" is missing here: the substitute must still be a monospace face.
  EXPECT_EQ(plat::text_width(f, "iiii"), plat::text_width(f, "WWWW")) << desc.face;
  EXPECT_GE(plat::font_metrics(f).height, 11);
}

TEST_F(MainWindowTest, CancelledFontChoiceStillStoresTheCustomFont) {
  Open(640, 400);
  // Starting from another value makes the 4 below an effect of the call.
  ASSERT_EQ(g_program.settings.font, 1);
  ChooseCustomListFont(main_);  // headless: the chooser returns at once without a choice
  EXPECT_EQ(g_program.settings.font, 4);
  // The fallback 0 differs from the expected value, so a key that was never written fails here.
  EXPECT_EQ(g_program.store.ReadConfigInt("FONT", 0), 4);
  EXPECT_EQ(g_program.store.ReadConfigInt("FHEIGHT", 0), -11);
  EXPECT_EQ(g_program.store.ReadConfigInt("FWEIGHT", 0), 400);
  EXPECT_EQ(g_program.store.ReadConfigInt("FPITCH", 0), 49);
  // The name asked for is stored, not that of a substitute face.
  EXPECT_EQ(g_program.store.ReadConfigText("FNAME", "", 31), "Courier New");
  EXPECT_EQ(plat::get_font(plat::item(main_, ids::kLocalDirList)), g_list_fonts.custom_font);
}

TEST_F(MainWindowTest, ScaledCaptionFontOnlyInALowWindowWithScale) {
  const int platform_by = plat::dialog_base_units().height;
  Open(640, 25 * platform_by);
  const plat::FontId normal = SelectCaptionFont(Win());
  EXPECT_EQ(normal, plat::stock_font(plat::StockFont::AnsiVariable));
  ResizeClient(640, 20 * platform_by);
  EXPECT_EQ(SelectCaptionFont(Win()), normal) << "SCALE off";
  g_program.settings.scale = 1;
  // Changing the setting does nothing until a relayout; 18 units instead of 20 makes the size
  // really change.
  ResizeClient(640, 18 * platform_by);
  ASSERT_LT(Layout().by, platform_by);
  const plat::FontId scaled = SelectCaptionFont(Win());
  EXPECT_NE(scaled, normal);
  EXPECT_EQ(plat::get_font(ControlAt(rows::kConnect)), scaled);
  // The scale setting is still on, so height alone brings the normal font back.
  ResizeClient(640, 30 * platform_by);
  EXPECT_EQ(SelectCaptionFont(Win()), normal);
}

// Not a check: writes the pictures of the main window that are looked at by eye.
TEST_F(MainWindowTest, Screenshots) {
  // Outside dir_, so the pictures survive TearDown.
  const fs::path out = fs::path(KORVEL_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  struct Shot {
    int layout, bontop, w, h;
    const char* name;
  };
  const Shot shots[] = {
      {0, 0, 640, 400, "main-0-640x400.png"},          {1, 0, 640, 400, "main-1-640x400.png"},
      {0, 1, 640, 400, "main-0-bontop-640x400.png"},   {0, 0, 1280, 800, "main-0-1280x800.png"},
      {1, 1, 1280, 800, "main-1-bontop-1280x800.png"},
  };
  for (const Shot& s : shots) {
    g_program.settings.layout = static_cast<std::int16_t>(s.layout);
    g_program.settings.bontop = static_cast<std::int16_t>(s.bontop);
    Open(s.w, s.h);
    LogLine("220 ProFTPD Server (Debian) [127.0.0.1]");
    LogLine("230 User anonymous logged in.");
    plat::set_text(ControlAt(rows::kLocalPath), "/home/user/projects");
    plat::set_text(ControlAt(rows::kRemotePath), "/pub/linux");
    plat::list_add(ControlAt(rows::kLocalDirs), "[..]");
    plat::list_add(ControlAt(rows::kLocalDirs), "[src]");
    plat::list_add(ControlAt(rows::kLocalFiles), "README.md");
    plat::list_add(ControlAt(rows::kLocalFiles), "korvel.ini");
    plat::list_add(ControlAt(rows::kRemoteDirs), "[..]");
    plat::list_add(ControlAt(rows::kRemoteFiles), "ls-lR.gz");
    plat::set_check(ControlAt(rows::kModeBinary), 1);
    Paint();
    EXPECT_TRUE(plat::grab_to_png(main_, (out / s.name).string())) << s.name;
    plat::destroy_window(main_);
    // TearDown must not be left with the handle of a destroyed window.
    main_ = plat::kNoWindow;
    plat::pump_events();
    // Otherwise the next picture's log would start with this one's lines.
    g_program.log = MessageLog{};
  }
}

}  // namespace
