// The progress dialog on a real desktop (Xvfb with a window manager): it shows without taking
// the focus, and when it closes the window that had the focus before it opened has it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/host.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "gui/app/startup.h"
#include "gui/dialogs/progress.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "support/desktop_session.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;
using desktoptest::Desktop;
using desktoptest::WaitUntil;

namespace {

class ProgressDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = testdirs::NewDir("progress-desktop");
    fs::current_path(dir_);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    std::ofstream(dir_ / "KORVEL.INI") << "[_config_]\nAUTOSTART=0\nLOC=60,60,600,440\n";
    ResetProgram();
    ResetStartupState();
    g_program.profile = SessionProfile{};
    ASSERT_EQ(StartKorvel({}, plat::ShowCmd::Normal), 0);
    ASSERT_TRUE(WaitUntil([] { return Framed(Main()); })) << Desktop().log_text();
  }
  void TearDown() override {
    if (MainWindow* w = GuiWindows().Find(Main())) ResetProgress(*w);
    CloseLogWindow(Main());
    if (plat::is_window(Main())) {
      plat::post_command(Main(), ids::kExit);
      RunKorvel();
    }
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // The main window the start made, and its state.
  static plat::Hwnd Main() { return guitest::FirstMainWindow(); }
  static MainWindow& Window() { return guitest::StateOf(Main()); }
  static plat::Hwnd Dialog() { return Window().progress.dialog; }
  static bool Framed(plat::Hwnd h) {
    return plat::is_visible(h) && plat::window_rect(h).h > plat::client_size(h).h;
  }
  // The title of the window the window manager holds active (_NET_ACTIVE_WINDOW).
  static std::string ActiveTitle() {
    std::string out;
    Desktop().RunClient({"xdotool", "getactivewindow", "getwindowname"}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // Makes `control`'s window active with the focus on `control`, as a click there would.
  static void FocusOn(plat::Hwnd window, plat::Hwnd control) {
    plat::set_foreground(window);
    plat::set_focus(control);
    ASSERT_TRUE(WaitUntil([&] {
      return plat::active_window() == window && plat::focus() == control &&
             ActiveTitle() == plat::get_text(window);
    })) << "active: "
        << ActiveTitle();
  }
  // The X window ids, bottom to top, of the windows the window manager stacks.
  static std::vector<std::string> Stacking() {
    std::string out;
    Desktop().RunClient({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, &out);
    std::vector<std::string> ids;
    const std::size_t hash = out.find('#');
    std::istringstream in(hash == std::string::npos ? "" : out.substr(hash + 1));
    for (std::string id; std::getline(in, id, ',');) {
      id.erase(0, id.find_first_not_of(' '));
      if (!id.empty()) ids.push_back(std::to_string(std::stoul(id, nullptr, 16)));
    }
    return ids;
  }
  static std::string WindowId(const std::string& title) {
    std::string out;
    Desktop().RunClient({"xdotool", "search", "--name", "^" + title + "$"}, &out);
    std::istringstream in(out);
    std::string id;
    in >> id;
    return id;
  }
  // True when the window titled `upper` is stacked above the one titled `lower`.
  static bool Above(const std::string& upper, const std::string& lower) {
    const std::vector<std::string> order = Stacking();
    const auto u = std::find(order.begin(), order.end(), WindowId(upper));
    const auto l = std::find(order.begin(), order.end(), WindowId(lower));
    return u != order.end() && l != order.end() && u > l;
  }
  // The dialog of the progress, shown and framed by the window manager.
  static void WaitShown() {
    ASSERT_TRUE(WaitUntil([] { return Dialog() != plat::kNoWindow && Framed(Dialog()); }))
        << Desktop().log_text();
  }

  fs::path old_cwd_, dir_;
};

struct FocusCase {
  const char* name;
  bool log_window;  // the log window has the focus, not the main window
  bool two_files;   // a run of two transfers: the dialog is shown again for the second
  bool clicked;     // the user activates the dialog before it closes
};

TEST_F(ProgressDesktop, TheFocusStaysWithAndComesBackToTheWindowThatHadIt) {
  const FocusCase cases[] = {
      {"main window", false, false, false},
      {"log window", true, false, false},
      {"main window, two files", false, true, false},
      {"log window, dialog clicked", true, false, true},
      {"main window, dialog clicked, two files", false, true, true},
  };
  for (const FocusCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Hwnd window = Main();
    plat::Hwnd control = Window().Control(rows::kLocalFiles);
    if (c.log_window) {
      OpenLogWindow(Main());
      ASSERT_NE(LogWindow(Main()), plat::kNoWindow);
      ASSERT_TRUE(WaitUntil([] { return Framed(LogWindow(Main())); }));
      window = LogWindow(Main());
      // The log window puts the focus on its text when it opens.
      ASSERT_TRUE(WaitUntil([&] {
        return plat::active_window() == window && plat::focus() != plat::kNoWindow;
      })) << "active: "
          << ActiveTitle();
      control = plat::focus();
    }
    FocusOn(window, control);
    {
      ProgressRun run(Window());
      for (int file = 0; file < (c.two_files ? 2 : 1); ++file) {
        OpenProgress(Window(), kProgressReceiving, true,
                     "150 Opening BINARY connection (1234 bytes).");
        WaitShown();
        // Mapped and framed: the window manager has made its focus decision.
        EXPECT_TRUE(WaitUntil(
            [&] {
              return plat::active_window() == window && plat::focus() == control &&
                     ActiveTitle() == plat::get_text(window);
            },
            3000))
            << "file " << file << ": focus on " << plat::focus() << ", active " << ActiveTitle();
        // Given back without hiding the dialog behind the window.
        EXPECT_TRUE(Above(plat::get_text(Dialog()), plat::get_text(window)))
            << ::testing::PrintToString(Stacking());
        if (c.clicked) {
          const plat::Hwnd dlg = Dialog();
          plat::set_foreground(dlg);
          ASSERT_TRUE(WaitUntil([&] { return plat::active_window() == dlg; }));
        }
        CloseProgress(Window());
        EXPECT_TRUE(WaitUntil(
            [&] {
              return plat::active_window() == window && plat::focus() == control &&
                     ActiveTitle() == plat::get_text(window);
            },
            3000))
            << "file " << file << " closed: active " << ActiveTitle()
            << ", the program's active window " << plat::active_window() << " (expected " << window
            << "), focus " << plat::focus() << " (expected " << control << ")";
      }
    }
    if (c.log_window) {
      CloseLogWindow(Main());
      ASSERT_TRUE(WaitUntil([] { return LogWindow(Main()) == plat::kNoWindow; }));
    }
  }
}

}  // namespace
