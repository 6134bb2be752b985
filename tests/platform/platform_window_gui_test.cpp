// Windows, handles, the loop, timers, posted commands, message boxes and screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

constexpr int kButtonId = 101;
constexpr int kEditId = 102;
constexpr int kTimerId = 7;
constexpr int kPostedId = 5000;

struct Recorder {
  std::vector<plat::Message> got;
  plat::WindowProc Proc() {
    return [this](plat::Hwnd, const plat::Message& m) {
      got.push_back(m);
      return false;
    };
  }
  int Count(plat::Msg type, int id = -1) const {
    int n = 0;
    for (auto& m : got)
      if (m.type == type && (id < 0 || m.id == id)) ++n;
    return n;
  }
};

plat::Hwnd MakeWindow(Recorder& r) {
  plat::WindowSpec spec;
  spec.class_name = "KORVELTEST";
  spec.title = "test";
  spec.proc = r.Proc();
  return plat::create_window(spec);
}

TEST(PlatformWindow, DestroyedHandlesDoNothingAndReturnNone) {
  Recorder r;
  plat::Hwnd w = MakeWindow(r);
  ASSERT_NE(w, plat::kNoWindow);
  EXPECT_EQ(r.Count(plat::Msg::Create), 1);
  plat::Hwnd button =
      plat::create_control(w, {plat::ControlKind::Button, kButtonId, "OK", 0, 10, 10, 80, 24});
  plat::Hwnd list =
      plat::create_control(w, {plat::ControlKind::ListBox, 200, "", 0, 10, 40, 200, 100});
  plat::list_add(list, "a");
  EXPECT_EQ(plat::item(w, kButtonId), button);
  EXPECT_EQ(plat::get_text(button), "OK");
  EXPECT_EQ(plat::parent_of(button), w);

  plat::destroy_window(w);
  // Invalid at once, before the deferred deletion ran.
  EXPECT_FALSE(plat::is_window(w));
  EXPECT_FALSE(plat::is_window(button));
  EXPECT_EQ(r.Count(plat::Msg::Destroy), 1);
  plat::pump_events();
  plat::set_text(button, "x");
  EXPECT_EQ(plat::get_text(button), "");
  EXPECT_EQ(plat::item(w, kButtonId), plat::kNoWindow);
  EXPECT_EQ(plat::list_add(list, "b"), -1);
  EXPECT_EQ(plat::list_count(list), -1);
  EXPECT_EQ(plat::list_text(list, 0), "");
  EXPECT_EQ(plat::create_control(w, {plat::ControlKind::Static, 1, "s"}), plat::kNoWindow);
  EXPECT_FALSE(plat::send_command(w, 1));
  plat::set_timer(w, 1, 10);
  plat::post_command(w, 1);
  plat::pump_events();
  EXPECT_EQ(r.Count(plat::Msg::Command), 0);
  EXPECT_EQ(plat::client_size(w).w, 0);
  EXPECT_FALSE(plat::grab_to_png(w, "/tmp/korvel-dead.png"));
}

TEST(PlatformWindow, TimersAndPostedCommandsArriveThroughTheLoop) {
  Recorder r;
  plat::Hwnd w = MakeWindow(r);
  int ticks = 0;
  plat::WindowSpec spec;
  spec.proc = [&](plat::Hwnd h, const plat::Message& m) {
    if (m.type == plat::Msg::Timer && m.id == kTimerId && ++ticks == 3) {
      plat::kill_timer(h, kTimerId);
      plat::post_command(h, kPostedId, 42, "done");
    }
    if (m.type == plat::Msg::Command && m.id == kPostedId) {
      EXPECT_EQ(m.param, 42);
      EXPECT_EQ(m.text, "done");
      plat::post_quit(3);
    }
    return true;
  };
  plat::Hwnd t = plat::create_window(spec);
  plat::set_timer(t, kTimerId, 5);
  const std::uint32_t start = plat::tick_ms();
  EXPECT_EQ(plat::run_message_loop(), 3);
  EXPECT_EQ(ticks, 3);
  EXPECT_GE(plat::tick_ms() - start, 10u);
  EXPECT_FALSE(plat::quit_posted());
  // A posted command is not delivered before the loop runs.
  plat::post_command(w, kPostedId);
  EXPECT_EQ(r.Count(plat::Msg::Command, kPostedId), 0);
  plat::wait_events(20);
  EXPECT_EQ(r.Count(plat::Msg::Command, kPostedId), 1);
  EXPECT_TRUE(plat::send_command(t, 1));
  plat::destroy_window(t);
  plat::destroy_window(w);
}

TEST(PlatformWindow, QuitEndsTheOuterLoopOnlyAfterNestedWaits) {
  std::vector<std::string> order;
  plat::WindowSpec spec;
  spec.proc = [&](plat::Hwnd h, const plat::Message& m) {
    if (m.type == plat::Msg::Command && m.id == 1) {
      plat::post_quit(0);
      // A nested wait keeps running until it sees the quit and unwinds by itself.
      for (int i = 0; i < 3; ++i) plat::wait_events(5);
      order.push_back(plat::quit_posted() ? "nested saw quit" : "no quit");
      (void)h;
    }
    return true;
  };
  plat::Hwnd w = plat::create_window(spec);
  plat::post_command(w, 1);
  plat::run_message_loop();
  order.push_back("outer ended");
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "nested saw quit");
  plat::destroy_window(w);
}

TEST(PlatformWindow, ControlsNotifyTheParentAndHooksSeeInputFirst) {
  Recorder r;
  plat::Hwnd w = MakeWindow(r);
  plat::Hwnd check = plat::create_control(
      w, {plat::ControlKind::Check, kButtonId, "&Auto", plat::kStyleAutoCheck, 10, 10, 80, 20});
  plat::Hwnd radio = plat::create_control(
      w, {plat::ControlKind::Radio, kButtonId + 1, "ASCII", 0, 10, 40, 80, 20});
  plat::Hwnd edit = plat::create_control(
      w, {plat::ControlKind::Edit, kEditId, "*.*", plat::kStyleBorder, 10, 70, 80, 20});
  plat::show_window(w, plat::ShowCmd::Normal);
  plat::pump_events();

  // An automatic check box toggles itself; a plain radio button only reports the click.
  plat::simulate_click(check);
  plat::simulate_click(radio);
  EXPECT_EQ(plat::get_check(check), 1);
  EXPECT_EQ(plat::get_check(radio), 0);
  EXPECT_EQ(r.Count(plat::Msg::Command, kButtonId), 1);
  EXPECT_EQ(r.Count(plat::Msg::Command, kButtonId + 1), 1);
  plat::set_check(radio, 1);
  EXPECT_EQ(plat::get_check(radio), 1);

  // The hook sees keys before the edit field: "<" is swallowed, "a" goes through.
  std::vector<std::string> hooked;
  plat::hook_control(edit, [&](plat::Hwnd, const plat::Message& m) {
    if (m.type == plat::Msg::Char) hooked.push_back(m.text);
    return m.type == plat::Msg::Char && m.text == "<";
  });
  plat::set_text(edit, "");
  plat::set_focus(edit);
  plat::simulate_key(edit, 'A', 0, "a");
  plat::simulate_key(edit, '<', plat::kModShift, "<");
  EXPECT_EQ(plat::get_text(edit), "a");
  EXPECT_EQ(hooked, (std::vector<std::string>{"a", "<"}));
  EXPECT_GE(r.Count(plat::Msg::Command, kEditId), 2);  // kEditChange for "" and "a"
  EXPECT_EQ(r.got.back().code, plat::kEditChange);
  plat::edit_append(edit, "def");
  EXPECT_EQ(plat::get_text(edit), "adef");

  // Character accelerators fire wherever the focus is in the window.
  plat::set_accelerators(w, {{'<', 0, 940, true}, {'L', plat::kModAlt, 9047, false}});
  plat::simulate_key(edit, '<', plat::kModShift, "<");
  plat::simulate_key(edit, 'L', plat::kModAlt, "");
  EXPECT_EQ(r.Count(plat::Msg::Command, 940), 1);
  EXPECT_EQ(r.Count(plat::Msg::Command, 9047), 1);
  EXPECT_EQ(r.got.back().code, plat::kAccelerator);
  EXPECT_EQ(plat::get_text(edit), "adef");
  plat::destroy_window(w);
}

TEST(PlatformWindow, HeadlessMessageBoxReturnsTheDefaultButton) {
  ASSERT_TRUE(plat::is_headless());
  plat::script_clear();
  plat::script_clear_seen();
  struct Case {
    unsigned flags;
    int expected;
  } cases[] = {
      {plat::kMbOk, plat::kIdOk},
      {plat::kMbYesNo | plat::kMbIconQuestion, plat::kIdYes},
      {plat::kMbYesNo | plat::kMbDefButton2, plat::kIdNo},
      {plat::kMbYesNoCancel | plat::kMbDefButton3, plat::kIdCancel},
      {plat::kMbAbortRetryIgnore | plat::kMbDefButton2, plat::kIdRetry},
      {plat::kMbRetryCancel | plat::kMbIconStop, plat::kIdRetry},
      {plat::kMbOkCancel | plat::kMbDefButton3, plat::kIdOk},  // no third button: the first
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::message_box(plat::kNoWindow, "text", "KORVEL", c.flags), c.expected)
        << c.flags;
  // A scripted answer comes first.
  plat::ScriptedAnswer a;
  a.expect = "MessageBox";
  a.press = plat::kIdNo;
  plat::script_push(a);
  EXPECT_EQ(plat::message_box(plat::kNoWindow, "刪除檔案?", "KORVEL", plat::kMbYesNo), plat::kIdNo);
  EXPECT_EQ(plat::script_pending(), 0u);
  ASSERT_EQ(plat::script_seen().size(), std::size(cases) + 1);
  EXPECT_EQ(plat::script_seen().back(), "MessageBox:KORVEL:刪除檔案?");
}

TEST(PlatformWindow, GrabWritesAPngAndInvertTogglesBack) {
  plat::WindowSpec spec;
  spec.w = 200;
  spec.h = 120;
  spec.proc = [](plat::Hwnd, const plat::Message& m) {
    if (m.type == plat::Msg::Paint) {
      m.canvas->fill_rect({0, 0, 200, 120}, 0x000000);
      return true;
    }
    return false;
  };
  plat::Hwnd w = plat::create_window(spec);
  plat::show_window(w, plat::ShowCmd::Normal);
  plat::pump_events();
  const std::string path = "/tmp/korvel-grab-test.png";
  std::remove(path.c_str());
  ASSERT_TRUE(plat::grab_to_png(w, path));
  std::ifstream in(path, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  // The inverted bar is white over black, and inverting again removes it.
  plat::invert_rect(w, {50, 0, 3, 120});
  const std::string inv = "/tmp/korvel-grab-inverted.png";
  ASSERT_TRUE(plat::grab_to_png(w, inv));
  plat::invert_rect(w, {50, 0, 3, 120});
  ASSERT_TRUE(plat::grab_to_png(w, path));
  std::ifstream a(inv, std::ios::binary), b(path, std::ios::binary);
  std::string sa((std::istreambuf_iterator<char>(a)), {}), sb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_NE(sa, sb);
  plat::destroy_window(w);
}

}  // namespace
