// The main window on a real desktop (Xvfb with a window manager): the saved placement comes
// back exactly, the whole window is painted after every size change, and Tab shows where the
// keyboard focus is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/app/startup.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/options_dialogs.h"
#include "platform/net/ini.h"
#include "support/desktop_session.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;
using desktoptest::WaitUntil;

namespace {

class MainWindowDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = testdirs::NewDir("desktop");
    fs::current_path(dir_);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
  }
  void TearDown() override {
    if (plat::is_window(Main())) Close();
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // Starts KORVEL with these `_config_` lines and waits until the window manager has framed
  // the main window and the client area has the size the layout was made for.
  void Start(const std::string& config) {
    std::ofstream(dir_ / "KORVEL.INI") << "[_config_]\nAUTOSTART=0\n" << config;
    ResetProgram();
    ResetStartupState();
    g_program.profile = SessionProfile{};
    ASSERT_EQ(StartKorvel({}, plat::ShowCmd::Normal), 0);
    ASSERT_TRUE(WaitUntil([] { return Framed() && Settled(); }))
        << desktoptest::Desktop().log_text();
  }
  void Close() {
    plat::post_command(Main(), ids::kExit);
    RunKorvel();
  }
  // The main window the start made, and its state.
  static plat::Hwnd Main() { return guitest::FirstMainWindow(); }
  static MainWindow& Window() { return guitest::StateOf(Main()); }
  static plat::Hwnd ControlAt(int row) { return Window().Control(row); }
  static bool Framed() {
    const plat::Rect outer = plat::window_rect(Main());
    return plat::is_visible(Main()) && outer.h > plat::client_size(Main()).h;
  }
  static bool Settled() {
    const plat::Size cs = plat::client_size(Main());
    return Window().layout.layout_client_w == cs.w && Window().layout.layout_client_h == cs.h;
  }
  std::string Loc() const {
    return plat::ini_read_string((dir_ / "KORVEL.INI").string(), "_config_", "LOC", "", 81);
  }
  // The frames and captions drawn on screen agree with a full paint of the window now: the
  // rows of the group frames' and the status frame's top lines, and the captions.
  static bool ScreenShowsFramesAndCaptions() {
    const plat::Pixels screen = plat::screen_pixels(Main());
    const plat::Pixels painted = plat::render_pixels(Main());
    if (screen.empty() || screen.w != painted.w || screen.h != painted.h) return false;
    const LayoutResult& l = Window().layout.last_layout;
    const FrameRect status = StatusFrameFor(l);
    auto row_matches = [&](int y, int left, int right) {
      if (y < 0 || y >= screen.h) return false;
      for (int x = std::max(0, left); x <= right && x < screen.w; ++x)
        if (screen.at(x, y) != painted.at(x, y)) return false;
      return true;
    };
    const int caption_h = plat::font_metrics(SelectCaptionFont(Window())).height;
    bool ok = row_matches(status.top, status.left, status.right) &&
              row_matches(status.bottom, status.left, status.right);
    for (int y = l.local_caption.y; y < l.local_caption.y + caption_h; ++y)
      ok = ok && row_matches(y, l.local_caption.x, l.local_caption.x + 40);
    if (l.has_group_frames) {
      ok = ok && row_matches(l.local_group.top, l.local_group.left, l.local_group.right) &&
           row_matches(l.remote_group.top, l.remote_group.left, l.remote_group.right);
    }
    return ok;
  }

  fs::path old_cwd_, dir_;
};

// "LOC" holds the outer placement: starting from it and saving it again gives the same value,
// start after start.
TEST_F(MainWindowDesktop, SavedPlacementComesBackExactly) {
  for (const std::string loc : {"100,50,640,480,200,150", "30,40,500,440,180,160"}) {
    std::string saved = loc;
    for (int round = 0; round < 2; ++round) {
      Start("LOC=" + saved + "\n");
      const std::string place = loc.substr(0, loc.rfind(',', loc.rfind(',') - 1));
      std::string outer;
      EXPECT_TRUE(WaitUntil(
          [&] {
            const plat::Rect r = plat::window_rect(Main());
            outer = std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) +
                    "," + std::to_string(r.h);
            return outer == place;
          },
          3000))
          << "round " << round << ": " << outer;
      SaveWindowPlacement(Main());
      saved = Loc();
      EXPECT_EQ(saved, loc) << "round " << round;
      Close();
    }
  }
}

// Started maximised, the window is restored to the stored outer placement.
TEST_F(MainWindowDesktop, RestoredFromAMaximisedStartToThePlacement) {
  Start("LOC=100,50,640,480\nMAXIMIZE=1\n");
  ASSERT_TRUE(WaitUntil([] { return plat::is_maximized(Main()); }));
  plat::show_window(Main(), plat::ShowCmd::Restore);
  plat::Rect r;
  EXPECT_TRUE(WaitUntil(
      [&] {
        r = plat::window_rect(Main());
        return !plat::is_maximized(Main()) && r.x == 100 && r.y == 50 && r.w == 640 && r.h == 480;
      },
      3000))
      << r.x << "," << r.y << "," << r.w << "," << r.h;
}

// Maximising, restoring and resizing lay the window out again; the frames and captions are on
// screen afterwards, not only the controls.
TEST_F(MainWindowDesktop, WholeWindowPaintedAfterEverySizeChange) {
  Start("LOC=60,60,560,420\n");
  ASSERT_TRUE(WaitUntil(ScreenShowsFramesAndCaptions)) << "at start";
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"maximise", [] { plat::show_window(Main(), plat::ShowCmd::Maximized); }},
      {"restore", [] { plat::show_window(Main(), plat::ShowCmd::Restore); }},
      {"resize",
       [] {
         plat::set_window_rect(Main(), {60, 60, 700, 520});
       }},
  };
  for (const Step& s : steps) {
    const plat::Size before = plat::client_size(Main());
    s.act();
    ASSERT_TRUE(WaitUntil([&] {
      const plat::Size now = plat::client_size(Main());
      return (now.w != before.w || now.h != before.h) && Settled();
    })) << s.name;
    EXPECT_TRUE(WaitUntil(ScreenShowsFramesAndCaptions, 3000)) << s.name;
  }
}

// Tab moves the focus from the connect button to the next control of the tab order, and the
// button that has it shows the keyboard focus.
TEST_F(MainWindowDesktop, TabShowsTheFocusOnPushButtons) {
  Start("LOC=60,60,640,480\n");
  plat::set_foreground(Main());
  const plat::Hwnd connect = ControlAt(rows::kConnect);
  const plat::Hwnd next = ControlAt(rows::kConnect + 1);  // " 取 消 "
  plat::set_focus(connect);
  ASSERT_TRUE(WaitUntil([&] { return plat::focus() == connect; })) << "the window is not active";
  const plat::Pixels unfocused = plat::render_pixels(next);
  plat::simulate_key(connect, plat::kKeyTab, 0, "\t");
  ASSERT_EQ(plat::focus(), next);
  const plat::Pixels focused = plat::render_pixels(next);
  ASSERT_FALSE(focused.empty());
  EXPECT_NE(focused.data, unfocused.data) << "no focus drawn on the button";
  // Shift+Tab brings it back and draws it there.
  const plat::Pixels connect_before = plat::render_pixels(connect);
  plat::simulate_key(next, plat::kKeyTab, plat::kModShift, "\t");
  ASSERT_EQ(plat::focus(), connect);
  EXPECT_NE(plat::render_pixels(connect).data, connect_before.data);
  EXPECT_EQ(plat::render_pixels(next).data, unfocused.data) << "the old one no longer shows it";
}

// A real right click on a list: the press opens nothing (not even the window's context menu),
// the release opens the FTP menu centred on the pointer.
TEST_F(MainWindowDesktop, RightButtonReleaseOpensTheFtpMenu) {
  Start("LOC=60,60,640,480\n");
  plat::set_foreground(Main());
  ASSERT_TRUE(WaitUntil([] { return plat::focus() != plat::kNoWindow; }));
  // Each popup that opens is noted and closed with Escape by a timer running inside its loop.
  int popups = 0;
  plat::Rect seen = plat::last_popup_rect();
  plat::WindowSpec helper;
  helper.class_name = "KORVELTEST";
  helper.proc = [&](plat::Hwnd, const plat::Message& m) {
    const plat::Rect r = plat::last_popup_rect();
    if (m.type != plat::Msg::Timer || (r.x == seen.x && r.y == seen.y && r.w == seen.w))
      return false;
    seen = r;
    ++popups;
    desktoptest::Desktop().RunClient({"xdotool", "key", "Escape"});
    return true;
  };
  const plat::Hwnd closer = plat::create_window(helper);
  plat::set_timer(closer, 1, 20);
  const plat::Hwnd list = ControlAt(rows::kLocalFiles);
  int x = 20, y = 20;
  plat::screen_from_client(list, x, y);
  auto& d = desktoptest::Desktop();
  d.RunClient({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  d.RunClient({"xdotool", "mousedown", "3"});
  // A move after the press arrives after it: once the window has seen the move, the press has
  // been handled.
  d.RunClient({"xdotool", "mousemove", std::to_string(x + 2), std::to_string(y)});
  ASSERT_TRUE(
      WaitUntil([&] { return Window().layout.pointer_x == plat::window_rect(list).x + 22; }));
  EXPECT_EQ(popups, 0) << "a menu opened on the press";
  d.RunClient({"xdotool", "mouseup", "3"});
  ASSERT_TRUE(WaitUntil([&] { return popups > 0; }));
  EXPECT_EQ(popups, 1);
  EXPECT_LE(std::abs(seen.x + seen.w / 2 - (x + 2)), 1);
  EXPECT_EQ(seen.y, y);
  plat::destroy_window(closer);
}

}  // namespace
