// The main window on a real desktop (Xvfb with a window manager) while its listing stalls on the
// connection's thread: the window repaints, a real click on Cancel ends the listing at once, and
// no event is handled inside the handling of another (the event loop depth stays 1).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/desktop_session.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;
using desktoptest::Desktop;
using desktoptest::WaitUntil;

namespace {

class WindowConnectionDesktop : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_FALSE(plat::is_headless());
    dir_ = testdirs::NewDir("window-connection-desktop");
    fs::create_directories(dir_);
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.autosave = 0;
    g_program.profile = SessionProfile{};
    g_program.profile.name = "stalls";
    g_program.profile.timeout = 20;
    plat::script_clear();
    main_ = CreateMainWindow(40, 40, 700, 500);
    ASSERT_NE(main_, plat::kNoWindow);
    plat::show_window(main_, plat::ShowCmd::Normal);
    ASSERT_TRUE(WaitUntil([this] {
      return plat::is_visible(main_) && plat::window_rect(main_).h > plat::client_size(main_).h;
    })) << Desktop().log_text();
  }
  void TearDown() override {
    plat::script_clear();
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    fs::remove_all(dir_);
    ProgramTest::TearDown();
  }
  // What the screen shows of `h` is what painting it now gives.
  static bool ScreenShowsItAsPainted(plat::Hwnd h) {
    const plat::Pixels screen = plat::screen_pixels(h);
    const plat::Pixels painted = plat::render_pixels(h);
    return !screen.empty() && screen.w == painted.w && screen.h == painted.h &&
           screen.data == painted.data;
  }
  // A real click of the pointer in the middle of `control` (xdotool on the test's display).
  static void ClickOnScreen(plat::Hwnd control) {
    const plat::Size size = plat::client_size(control);
    int x = size.w / 2, y = size.h / 2;
    plat::screen_from_client(control, x, y);
    ASSERT_EQ(Desktop().RunClient(
                  {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}),
              0);
  }

  fs::path dir_;
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(WindowConnectionDesktop, TheWindowRepaintsAndTakesCancelWhileAListingStalls) {
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  server.Expect("PWD").Stall();  // the first listing's PWD is never answered
  server.Start();
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = server.port();
  g_program.profile.user = "u";
  g_program.profile.password = "p";
  static_cast<void>(SaveProfile(g_program.store, g_program.profile));
  plat::ScriptedAnswer ok;
  ok.expect = "DLG_HOST";
  ok.texts = {{host_ids::kHost, "127.0.0.1"}, {host_ids::kUser, "u"}, {host_ids::kPassword, "p"}};
  plat::script_push(ok);
  plat::send_command(main_, ids::kConnect, plat::kButtonClicked);
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> got = server.received();
    return !got.empty() && got.back() == "PWD";
  })) << server.failure();
  plat::reset_deepest_event_loop();
  WindowConnection* connection = ConnectionOf(main_);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Busy());

  // The window repaints: a changed label reaches the screen while the listing waits.
  const plat::Hwnd label = guitest::StateOf(main_).Control(rows::kRemotePath);
  const plat::Pixels before = plat::screen_pixels(label);
  plat::set_text(label, "waiting for the server");
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ScreenShowsItAsPainted(label) && plat::screen_pixels(label).data != before.data;
      },
      5000));
  EXPECT_TRUE(connection->Busy());

  // A real click on Cancel ends the listing at once.
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(ClickOnScreen(plat::item(main_, ids::kCancel)));
  EXPECT_TRUE(guitest::WaitForConnection(main_, 2000));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2));
  EXPECT_FALSE(connection->Busy());
  EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";
  const plat::Hwnd dirs = plat::item(main_, ids::kRemoteDirList);
  ASSERT_EQ(plat::list_count(dirs), 1);
  EXPECT_EQ(plat::list_text(dirs, 0), "..");
  EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), kCloseText);
}

}  // namespace
