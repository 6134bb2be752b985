// Windows, handles, the loop, timers, posted commands, message boxes and screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "platform/qt/window.h"
#include "support/test_dirs.h"

namespace {

// Ids the tests give to controls, timers and posted commands. A window procedure gets them back in
// the id field of a message, so they are what tells one Command or Timer from another.
constexpr int kButtonId = 101;
constexpr int kEditId = 102;
constexpr int kTimerId = 7;
constexpr int kPostedId = 5000;

// Keeps a copy of each message its window receives, in order of arrival, so a test can count them
// or look at the last one. Tests that read got.back() first assert that the message arrived, or
// have just caused one.
struct Recorder {
  std::vector<plat::Message> got;
  // The procedure captures this, so the Recorder must stay where it is and outlive the window; the
  // tests declare it before creating the window. Returning false claims no message, which leaves
  // the platform's own handling in force.
  plat::WindowProc Proc() {
    return [this](plat::Hwnd, const plat::Message& m) {
      got.push_back(m);
      return false;
    };
  }
  // A negative id matches any id: Count(Command) counts commands of every kind, Count(Command,
  // 5557) just those with id 5557. Counts add up from the window's creation, since nothing clears
  // got.
  int Count(plat::Msg type, int id = -1) const {
    int n = 0;
    for (auto& m : got)
      if (m.type == type && (id < 0 || m.id == id)) ++n;
    return n;
  }
};

// Takes the Recorder by reference because the window's procedure keeps pointing at it. A temporary
// or a later copied Recorder would not see the messages.
plat::Hwnd MakeWindow(Recorder& r) {
  plat::WindowSpec desc;
  desc.class_name = "KORVELTEST";
  desc.title = "test";
  desc.proc = r.Proc();
  return plat::create_window(desc);
}

// Builds a window with two children, shows that the handles work, destroys the window and then
// repeats the calls on the dead handles. Each must come back with a neutral result: no window, an
// empty text, -1, false or a zero size.
TEST(PlatformWindow, DestroyedHandlesDoNothingAndReturnNone) {
  Recorder r;
  plat::Hwnd w = MakeWindow(r);
  ASSERT_NE(w, plat::kNoWindow);
  // No events were pumped since the window was made, so Create is delivered from within
  // create_window itself.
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
  // Destroying the window takes its children along: the button was never destroyed by a call of
  // its own.
  EXPECT_FALSE(plat::is_window(button));
  EXPECT_EQ(r.Count(plat::Msg::Destroy), 1);
  // Lets the deferred deletion run. The checks above saw handles whose objects may still have
  // existed; those below use handles whose objects are gone, which is the harder case.
  plat::pump_events();
  plat::set_text(button, "x");
  EXPECT_EQ(plat::get_text(button), "");
  EXPECT_EQ(plat::item(w, kButtonId), plat::kNoWindow);
  // -1 stands for failure here, because 0 would be a valid index for list_add and a valid count
  // for list_count.
  EXPECT_EQ(plat::list_add(list, "b"), -1);
  EXPECT_EQ(plat::list_count(list), -1);
  EXPECT_EQ(plat::list_text(list, 0), "");
  EXPECT_EQ(plat::create_control(w, {plat::ControlKind::Static, 1, "s"}), plat::kNoWindow);
  EXPECT_FALSE(plat::send_command(w, 1));
  plat::set_timer(w, 1, 10);
  // Posting to a dead window must drop the command. The pump that follows would deliver it if it
  // had been queued, and the count of zero shows that it was not.
  plat::post_command(w, 1);
  plat::pump_events();
  EXPECT_EQ(r.Count(plat::Msg::Command), 0);
  EXPECT_EQ(plat::client_size(w).w, 0);
  EXPECT_FALSE(plat::grab_to_png(w, (testdirs::NewDir("dead") / "dead.png").string()));
}

// Runs a chain through the loop: the third timer tick posts a command, the command posts the quit,
// and the quit code comes back from run_message_loop. The second half shows that posting waits for
// the loop while sending does not.
TEST(PlatformWindow, TimersAndPostedCommandsArriveThroughTheLoop) {
  Recorder r;
  plat::Hwnd w = MakeWindow(r);
  int ticks = 0;
  plat::WindowSpec desc;
  desc.proc = [&](plat::Hwnd h, const plat::Message& m) {
    // The increment comes last in the condition, so short-circuiting makes it count just the ticks
    // of this timer. The branch is entered once, when ticks goes from 2 to 3.
    if (m.type == plat::Msg::Timer && m.id == kTimerId && ++ticks == 3) {
      // The timer stops before the command is posted. Otherwise a fourth tick could come in ahead
      // of the quit, and the check for exactly 3 ticks would fail.
      plat::kill_timer(h, kTimerId);
      plat::post_command(h, kPostedId, 42, "done");
    }
    if (m.type == plat::Msg::Command && m.id == kPostedId) {
      // The number and the text given to post_command must survive the time in the queue.
      EXPECT_EQ(m.param, 42);
      EXPECT_EQ(m.text, "done");
      plat::post_quit(3);
    }
    return true;
  };
  plat::Hwnd t = plat::create_window(desc);
  plat::set_timer(t, kTimerId, 5);
  const std::uint32_t start = plat::tick_ms();
  // The 3 is the code handed to post_quit; that it equals the number of ticks is a coincidence of
  // the values chosen.
  EXPECT_EQ(plat::run_message_loop(), 3);
  EXPECT_EQ(ticks, 3);
  // Three ticks of 5 ms take about 15 ms. The limit of 10 leaves room for coarse timers but still
  // catches ticks that all fire at once.
  EXPECT_GE(plat::tick_ms() - start, 10u);
  // The loop uses up the quit as it returns. Were it still pending, it would reach into the waits
  // and loops that run later.
  EXPECT_FALSE(plat::quit_posted());
  // A posted command is not delivered before the loop runs.
  plat::post_command(w, kPostedId);
  EXPECT_EQ(r.Count(plat::Msg::Command, kPostedId), 0);
  // wait_events delivers posted commands too, so no run_message_loop is needed for this one.
  plat::wait_events(20);
  EXPECT_EQ(r.Count(plat::Msg::Command, kPostedId), 1);
  // Id 1 matches neither branch of the procedure, so it falls through to return true, and
  // send_command passes that answer back without the loop running.
  EXPECT_TRUE(plat::send_command(t, 1));
  plat::destroy_window(t);
  plat::destroy_window(w);
}

// Records the order of events in a vector: the handler's entry has to come before the one written
// after run_message_loop returns.
TEST(PlatformWindow, QuitEndsTheOuterLoopOnlyAfterNestedWaits) {
  std::vector<std::string> order;
  plat::WindowSpec desc;
  desc.proc = [&](plat::Hwnd h, const plat::Message& m) {
    if (m.type == plat::Msg::Command && m.id == 1) {
      // Posting the quit does not unwind the handler. It stays pending while the three waits below
      // run and return normally.
      plat::post_quit(0);
      // A nested wait keeps running until it sees the quit and unwinds by itself.
      for (int i = 0; i < 3; ++i) plat::wait_events(5);
      // Still true after three waits, so a nested wait notices the quit without using it up. If it
      // did use it up, the outer loop would never learn that it has to end.
      order.push_back(plat::quit_posted() ? "nested saw quit" : "no quit");
      (void)h;
    }
    return true;
  };
  plat::Hwnd w = plat::create_window(desc);
  // Queued before the loop starts, so the handler runs inside run_message_loop and its waits are
  // truly nested.
  plat::post_command(w, 1);
  plat::run_message_loop();
  order.push_back("outer ended");
  // An assertion rather than an expectation, because order[0] is read next. Two entries also prove
  // that the handler ran once.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "nested saw quit");
  plat::destroy_window(w);
}

// Follows input on its way through a control: clicks become commands to the parent, a hook may
// swallow a character before the edit field gets it, and accelerators turn keys into commands
// without changing the text.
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
  // Both controls reported their click, but just the one with the automatic style changed state.
  // The radio's state moves when the program calls set_check.
  EXPECT_EQ(plat::get_check(check), 1);
  EXPECT_EQ(plat::get_check(radio), 0);
  EXPECT_EQ(r.Count(plat::Msg::Command, kButtonId), 1);
  EXPECT_EQ(r.Count(plat::Msg::Command, kButtonId + 1), 1);
  plat::set_check(radio, 1);
  EXPECT_EQ(plat::get_check(radio), 1);

  // The hook sees keys before the edit field: "<" is swallowed, "a" goes through.
  std::vector<std::string> hooked;
  // Returning true swallows the message and false lets it go on to the control. The character is
  // recorded before that choice, so hooked holds "<" although the field never gets it. The vector
  // is captured by reference and has to live until the window is destroyed at the end.
  plat::hook_control(edit, [&](plat::Hwnd, const plat::Message& m) {
    if (m.type == plat::Msg::Char) hooked.push_back(m.text);
    return m.type == plat::Msg::Char && m.text == "<";
  });
  plat::set_text(edit, "");
  plat::set_focus(edit);
  // The key code and the text are separate: 'A' names the key, while "a" is the character that
  // arrives in the field.
  plat::simulate_key(edit, 'A', 0, "a");
  plat::simulate_key(edit, '<', plat::kModShift, "<");
  EXPECT_EQ(plat::get_text(edit), "a");
  EXPECT_EQ(hooked, (std::vector<std::string>{"a", "<"}));
  EXPECT_GE(r.Count(plat::Msg::Command, kEditId), 2);  // kEditChange for "" and "a"
  // The swallowed "<" came after "a" and changed nothing, so the last message is still the change
  // notice for "a".
  EXPECT_EQ(r.got.back().code, plat::kEditChange);
  plat::edit_append(edit, "def");
  EXPECT_EQ(plat::get_text(edit), "adef");

  // Character accelerators fire wherever the focus is in the window.
  plat::set_accelerators(w, {{'<', 0, 940, true}, {'L', plat::kModAlt, 9047, false}});
  // The first entry is marked true and goes by the character, so it fires with Shift held although
  // it lists no modifier. The second is marked false and goes by key and modifier: Alt+L fires it
  // even with an empty text.
  plat::simulate_key(edit, '<', plat::kModShift, "<");
  plat::simulate_key(edit, 'L', plat::kModAlt, "");
  EXPECT_EQ(r.Count(plat::Msg::Command, 940), 1);
  EXPECT_EQ(r.Count(plat::Msg::Command, 9047), 1);
  // The code tells where a command came from: an accelerator here, an edit field above, a menu in
  // the popup test.
  EXPECT_EQ(r.got.back().code, plat::kAccelerator);
  EXPECT_EQ(plat::get_text(edit), "adef");
  plat::destroy_window(w);
}

// Without a script, a headless message box picks the button its flags mark as default. With a
// script, the queued answer wins over the default.
TEST(PlatformWindow, HeadlessMessageBoxReturnsTheDefaultButton) {
  // With a real display the boxes would wait for somebody to press a button, so the test stops
  // here instead of hanging.
  ASSERT_TRUE(plat::is_headless());
  // The script and the list of boxes seen are shared by the whole process. Both are emptied first,
  // because leftovers from another test would answer a box or upset the exact count below.
  plat::script_clear();
  plat::script_clear_seen();
  // One row for each set of flags. For example, Yes/No with the second button as default gives No,
  // and Retry/Cancel without a default flag gives its first button, Retry.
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
    EXPECT_EQ(plat::message_box(plat::kNoWindow, "text", "KORVEL", c.flags), c.expected) << c.flags;
  // A scripted answer comes first.
  plat::ScriptedAnswer a;
  a.expect = "MessageBox";
  // No differs from the default of a plain Yes/No box, which is Yes, so getting No proves that the
  // script was used.
  a.press = plat::kIdNo;
  plat::script_push(a);
  EXPECT_EQ(plat::message_box(plat::kNoWindow, "刪除檔案?", "KORVEL", plat::kMbYesNo), plat::kIdNo);
  EXPECT_EQ(plat::script_pending(), 0u);
  // Boxes are logged whether a script answered them or not: seven from the table plus the scripted
  // one make eight.
  ASSERT_EQ(plat::script_seen().size(), std::size(cases) + 1);
  EXPECT_EQ(plat::script_seen().back(), "MessageBox:KORVEL:刪除檔案?");
}

// Takes three pictures of a black window: plain, with an inverted bar, and after inverting the
// same bar again.
TEST(PlatformWindow, GrabWritesAPngAndInvertTogglesBack) {
  plat::WindowSpec desc;
  desc.w = 200;
  desc.h = 120;
  desc.proc = [](plat::Hwnd, const plat::Message& m) {
    if (m.type == plat::Msg::Paint) {
      // Fills the whole 200 by 120 area, so the bar drawn later stands on a known background.
      m.canvas->fill_rect({0, 0, 200, 120}, 0x000000);
      return true;
    }
    return false;
  };
  plat::Hwnd w = plat::create_window(desc);
  plat::show_window(w, plat::ShowCmd::Normal);
  plat::pump_events();
  const std::string path = (testdirs::NewDir("grab") / "grab-test.png").string();
  // Clears away an earlier picture, so the signature read below must come from this grab.
  std::remove(path.c_str());
  ASSERT_TRUE(plat::grab_to_png(w, path));
  std::ifstream in(path, std::ios::binary);
  // Zeroed first, so that a short or failed read compares as different instead of reading stray
  // bytes.
  char sig[8] = {};
  in.read(sig, 8);
  // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1
  // and the length of 3.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  // The inverted bar is white over black, and inverting again removes it.
  plat::invert_rect(w, {50, 0, 3, 120});
  const std::string inv = (testdirs::NewDir("grab") / "grab-inverted.png").string();
  ASSERT_TRUE(plat::grab_to_png(w, inv));
  plat::invert_rect(w, {50, 0, 3, 120});
  // Overwrites the first picture with one taken after the second inversion. If that inversion had
  // left the bar in place, both files would show the same image and the comparison below would
  // find them equal.
  ASSERT_TRUE(plat::grab_to_png(w, path));
  std::ifstream a(inv, std::ios::binary), b(path, std::ios::binary);
  std::string sa((std::istreambuf_iterator<char>(a)), {}),
      sb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_NE(sa, sb);
  plat::destroy_window(w);
}

}  // namespace

namespace {

// Puts a menu bar, a tabbed list, an edit field, a button and text painted by the window into one
// picture, next to a few checks on sizes and texts. Most of the drawing is there to be looked at
// in the saved PNG.
TEST(PlatformWindow, SampleWindowWithMenuBarTabbedListAndPaintedCaption) {
  plat::FontId caption_font = plat::create_font({-13, 0, 700, 0, "", false});
  plat::WindowSpec desc;
  desc.title = "KORVEL 樣本";
  desc.w = 420;
  desc.h = 260;
  // Captures the font's id by value. The font itself must exist for as long as the window can
  // paint, so it is deleted after the window is destroyed.
  desc.proc = [caption_font](plat::Hwnd, const plat::Message& m) {
    if (m.type != plat::Msg::Paint) return false;
    m.canvas->text(10, 4, "本地端系統  ", caption_font, 0x000000);
    // A frame one pixel outside the list box, which sits at 10,30 and measures 300 by 150: the
    // corner moves to 9,29 and each side grows by 2, giving 302 by 152. Moving the list means
    // moving this too.
    m.canvas->rect_outline({9, 29, 302, 152}, plat::sys_color(plat::SysColor::ButtonShadow));
    return true;
  };
  plat::Hwnd w = plat::create_window(desc);
  plat::Hmenu file = plat::create_popup_menu();
  plat::menu_append(file, 100, "儲存[&S]...");
  plat::menu_append(file, 0, "");
  plat::menu_append(file, 101, "Copy");
  // A menu bar is built from the same kind of menu as a popup; set_menu_bar is what makes it one.
  plat::Hmenu bar = plat::create_popup_menu();
  plat::menu_append_submenu(bar, file, "檔案[&F]");
  plat::set_menu_bar(w, bar);
  plat::Hwnd list =
      plat::create_control(w, {plat::ControlKind::ListBox, 927, "",
                               plat::kStyleTabStops | plat::kStyleHScroll, 10, 30, 300, 150});
  // The tab in each row below jumps to this stop, which lines up the second column whatever the
  // length of the file name.
  plat::list_set_tab_stops(list, {60});
  plat::list_add(list, "readme.txt\t| 950101 12:00        123");
  plat::list_add(list, "\xa4\xa4\xa4\xe5.doc\t| 950102 08:30       4567");  // Big5 bytes
  plat::list_add(list, "中文.txt\t| 950103 23:59         89");
  plat::list_set_cur_sel(list, 1);
  // The style keeps the ampersand as a plain character instead of taking it as the mark of a
  // shortcut letter.
  plat::Hwnd status =
      plat::create_control(w, {plat::ControlKind::Static, -1, "226 Transfer complete & ok",
                               plat::kStyleNoPrefix, 10, 190, 300, 16});
  plat::Hwnd mask = plat::create_control(
      w, {plat::ControlKind::Edit, 926, "*.*", plat::kStyleBorder, 320, 30, 80, 22});
  plat::create_control(w, {plat::ControlKind::Button, 9000, "連線[&C]", 0, 320, 60, 80, 24});
  plat::show_window(w, plat::ShowCmd::Normal);
  plat::pump_events();
  EXPECT_EQ(plat::get_text(status), "226 Transfer complete & ok");
  EXPECT_EQ(plat::get_text(mask), "*.*");
  // The menu bar takes room from the window, not from the client area's coordinates.
  EXPECT_LT(plat::client_size(w).h, plat::window_rect(w).h);
  EXPECT_GT(plat::font_metrics(caption_font).height, 12);
  // Five wide characters against two narrow ones: a font that measured the Chinese text as nothing
  // or as tiny would fail.
  EXPECT_GT(plat::text_width(caption_font, "本地端系統"), plat::text_width(caption_font, "ab"));
  EXPECT_TRUE(plat::grab_to_png(w, (testdirs::NewDir("shot") / "window-sample.png").string()));
  // The window goes first, as it uses the bar and the font. Each of the two menus then gets a
  // destroy call of its own.
  plat::destroy_window(w);
  plat::destroy_menu(bar);
  plat::destroy_menu(file);
  plat::delete_font(caption_font);
}

}  // namespace

namespace {

// Makes its own test image by grabbing a small window, registers the bytes under a name, and then
// uses that name in a picture control and on a canvas.
TEST(PlatformWindow, RegisteredImagesShowInPicturesAndCanvases) {
  // Any PNG will do: take one of a small window.
  plat::WindowSpec desc;
  desc.w = 40;
  desc.h = 30;
  desc.proc = [](plat::Hwnd, const plat::Message&) { return false; };
  plat::Hwnd src = plat::create_window(desc);
  plat::show_window(src, plat::ShowCmd::Normal);
  const std::string png_path = (testdirs::NewDir("image") / "image-test.png").string();
  ASSERT_TRUE(plat::grab_to_png(src, png_path));
  // Read before the window is destroyed, since a dead window reports a size of zero.
  plat::Size shot = plat::client_size(src);
  plat::destroy_window(src);
  std::ifstream in(png_path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The bytes come from memory, not from the path, so the file can be overwritten further down.
  // The string stays in scope until the test ends.
  plat::register_image("KV_TEST", reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
  EXPECT_EQ(plat::image_size("KV_TEST").w, shot.w);
  EXPECT_EQ(plat::image_size("KV_TEST").h, shot.h);
  // An unknown name gives an empty size rather than an error.
  EXPECT_EQ(plat::image_size("NO_SUCH").w, 0);

  int painted = 0;
  // The spec is used again for a second window with a new size and procedure; the first window is
  // already gone.
  desc.w = 200;
  desc.h = 100;
  desc.proc = [&](plat::Hwnd, const plat::Message& m) {
    if (m.type != plat::Msg::Paint) return false;
    m.canvas->image(100, 10, "KV_TEST", {5, 5, 20, 20});
    m.canvas->text_centred({0, 60, 200, 20}, "50%", 0, 0x000000);
    ++painted;
    return true;
  };
  plat::Hwnd w = plat::create_window(desc);
  // For a picture the text field holds the image's name. The size is given as 0 by 0, so the width
  // checked below can only come from the image.
  plat::Hwnd pic =
      plat::create_control(w, {plat::ControlKind::Picture, 951, "KV_TEST", 0, 5, 5, 0, 0});
  plat::show_window(w, plat::ShowCmd::Normal);
  EXPECT_TRUE(plat::grab_to_png(w, png_path));
  // No events are pumped in this test, so showing and grabbing the window must be enough to get it
  // painted.
  EXPECT_GT(painted, 0);
  EXPECT_EQ(plat::window_rect(pic).w, shot.w);  // a picture takes the image's size
  plat::destroy_window(w);
  std::remove(png_path.c_str());
}

// Opens a file that exists and one that does not, then shows help twice. The help calls return
// nothing to check; the test just needs them to finish.
TEST(PlatformWindow, TextViewerOpensReadableFilesOnly) {
  const std::string path = plat::temp_file_name("txt");
  {
    // The inner block closes the stream, which writes the file out before the viewer reads it. The
    // second line is not valid UTF-8, and the viewer must open the file all the same.
    std::ofstream out(path, std::ios::binary);
    out << "line one\n\xa4\xa4\xa4\xe5\n";
  }
  EXPECT_TRUE(plat::show_text_viewer(path));
  EXPECT_FALSE(plat::show_text_viewer("/nonexistent-korvel/file.txt"));
  plat::show_help_html("KORVEL 說明", "<h1>Help</h1><p>內容</p>");
  // The second page is shown while the first is still open, and a single close_help follows.
  plat::show_help_html("KORVEL 說明", "<h1>Again</h1>");
  plat::close_help();
  std::remove(path.c_str());
}

}  // namespace

namespace {

// Drives menus, drops and the file and font dialogs without a user. Each scripted answer names the
// kind of window it is meant for and is used up by one call; with none waiting, the call acts as
// if cancelled.
TEST(PlatformWindow, PopupMenusDropsAndCommonDialogsThroughTheHook) {
  Recorder r;
  plat::Hwnd w = MakeWindow(r);
  plat::show_window(w, plat::ShowCmd::Normal);
  plat::Hmenu m = plat::create_popup_menu();
  plat::menu_append(m, 5557, "&Show log...");
  plat::menu_append(m, 1500, "A&bout");
  plat::menu_enable(m, 1500, false);
  plat::script_clear();
  // Headless and unanswered: nothing is chosen.
  plat::track_popup(m, w, 10, 10);
  EXPECT_EQ(r.Count(plat::Msg::Command), 0);
  plat::ScriptedAnswer pick;
  pick.expect = "PopupMenu";
  pick.press = 5557;
  plat::script_push(pick);
  plat::track_popup(m, w, 10, 10);
  // Asserted, because the next line reads the last message and needs it to be this command.
  ASSERT_EQ(r.Count(plat::Msg::Command, 5557), 1);
  EXPECT_EQ(r.got.back().code, plat::kMenuCommand);
  // An answer without a name is left for a dialog, not taken by a menu.
  plat::ScriptedAnswer any;
  plat::script_push(any);
  plat::track_popup(m, w, 10, 10);
  EXPECT_EQ(plat::script_pending(), 1u);
  // The unnamed answer is still queued and would be taken by the file dialog below, which expects
  // to find none.
  plat::script_clear();
  plat::destroy_menu(m);
  plat::track_popup(m, w, 10, 10);  // a destroyed menu does nothing

  // Drops arrive only where they are accepted, as absolute paths.
  plat::simulate_drop(w, {"/tmp/a.txt"}, 5, 6);
  // The window has not yet asked for drops, so this one is discarded and not kept for later: the
  // count after accept_drops is 1, not 2.
  EXPECT_EQ(r.Count(plat::Msg::DropFiles), 0);
  plat::accept_drops(w, true);
  plat::simulate_drop(w, {"/tmp/a.txt", "/tmp/b c.bin"}, 5, 6);
  ASSERT_EQ(r.Count(plat::Msg::DropFiles), 1);
  EXPECT_EQ(r.got.back().files, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b c.bin"}));
  EXPECT_EQ(r.got.back().x, 5);

  // With nothing scripted the dialog counts as cancelled and gives no path.
  EXPECT_FALSE(plat::open_file_dialog(w, "Browse", "Programs|*.exe|All|*.*").has_value());
  plat::ScriptedAnswer file;
  file.expect = "FileOpen";
  // Each pair is a field's number and its text; for this dialog field 0 is the path.
  file.texts = {{0, "/usr/bin/less"}};
  plat::script_push(file);
  EXPECT_EQ(plat::open_file_dialog(w, "Browse", "").value_or(""), "/usr/bin/less");
  plat::FontSpec desc;
  EXPECT_FALSE(plat::choose_font(w, desc));
  plat::ScriptedAnswer font;
  font.expect = "ChooseFont";
  // Field 0 is the face and field 1 the height, given as text: "-13" ends up as the number -13 in
  // the spec.
  font.texts = {{0, "Courier New"}, {1, "-13"}};
  plat::script_push(font);
  ASSERT_TRUE(plat::choose_font(w, desc));
  EXPECT_EQ(desc.face, "Courier New");
  EXPECT_EQ(desc.height, -13);
  // A face this system lacks falls back to the monospace font.
  plat::FontId f = plat::create_font(desc);
  EXPECT_NE(plat::font_spec(f).face, "");
  // Four narrow letters measure the same as four wide ones just in a fixed-pitch font, so this
  // holds for the named face and for its fallback.
  EXPECT_EQ(plat::text_width(f, "iiii"), plat::text_width(f, "WWWW"));
  plat::delete_font(f);
  plat::destroy_window(w);
}

// The right button's release reaches windows and control hooks; a centred popup has its middle
// at the point and its top edge on it.
TEST(PlatformWindow, RightButtonReleaseAndCentredPopups) {
  Recorder r;
  plat::Hwnd w = MakeWindow(r);
  plat::Hwnd list =
      plat::create_control(w, {plat::ControlKind::ListBox, 103, "", 0, 10, 10, 100, 80});
  std::vector<plat::Msg> hooked;
  plat::hook_control(list, [&](plat::Hwnd, const plat::Message& m) {
    if (m.type == plat::Msg::RightDown || m.type == plat::Msg::RightUp) hooked.push_back(m.type);
    // False lets both messages go on to the list; this hook only watches.
    return false;
  });
  plat::simulate_mouse(list, plat::Msg::RightDown, 5, 5);
  plat::simulate_mouse(list, plat::Msg::RightUp, 5, 5);
  EXPECT_EQ(hooked, (std::vector<plat::Msg>{plat::Msg::RightDown, plat::Msg::RightUp}));
  plat::simulate_mouse(w, plat::Msg::RightUp, 150, 20);
  // The release over the list went to its hook and not to the window's procedure, or there would
  // be two by now. The point 150,20 lies to the right of the list, which ends at 110.
  ASSERT_EQ(r.Count(plat::Msg::RightUp), 1);
  EXPECT_EQ(r.got.back().x, 150);

  plat::Hmenu m = plat::create_popup_menu();
  plat::menu_append(m, 5557, "&Show log...");
  for (bool centred : {false, true}) {
    // A fresh answer for each pass, as each popup uses one up.
    plat::ScriptedAnswer pick;
    pick.expect = "PopupMenu";
    pick.press = 5557;
    plat::script_push(pick);
    plat::track_popup(m, w, 300, 200, centred);
    const plat::Rect at = plat::last_popup_rect();
    EXPECT_GT(at.w, 0);
    EXPECT_EQ(at.y, 200);
    // A centred popup 120 wide would start at 240, and 240 + 60 is 300. For an odd width the
    // halving rounds down, so the position must be worked out with the same rounding.
    EXPECT_EQ(centred ? at.x + at.w / 2 : at.x, 300) << centred;
  }
  EXPECT_EQ(r.Count(plat::Msg::Command, 5557), 2);
  plat::destroy_menu(m);
  plat::destroy_window(w);
}

// The pointer over a control asks the control's window for the cursor first: its choice shows
// over lists, buttons and edits alike; without one each control keeps its own.
TEST(PlatformWindow, ControlsShowTheCursorTheirWindowChooses) {
  bool busy = false;
  std::vector<plat::Hwnd> asked;
  plat::WindowSpec desc;
  desc.class_name = "KORVELTEST";
  // SetCursor carries the handle of the control under the pointer in its id field. Returning true
  // means the window has chosen the cursor; false leaves the choice to the control.
  desc.proc = [&](plat::Hwnd, const plat::Message& m) {
    if (m.type != plat::Msg::SetCursor) return false;
    asked.push_back(m.id);
    if (busy) plat::set_cursor(plat::CursorShape::MyWait);
    return busy;
  };
  plat::Hwnd w = plat::create_window(desc);
  const plat::Hwnd controls[] = {
      plat::create_control(w, {plat::ControlKind::ListBox, 103, "", 0, 10, 10, 100, 80}),
      plat::create_control(w, {plat::ControlKind::Button, kButtonId, "OK", 0, 120, 10, 60, 24}),
      plat::create_control(w, {plat::ControlKind::Edit, kEditId, "", 0, 120, 40, 60, 20})};
  // Busy comes first, so the second pass also shows that the earlier choice does not stick: once
  // the window declines, the arrow is back without anybody resetting it.
  for (bool b : {true, false}) {
    busy = b;
    for (plat::Hwnd c : controls) {
      // Emptied for each control, so the last entry must come from the move just below. The check
      // looks at the last entry because a single move may ask more than once.
      asked.clear();
      plat::simulate_mouse(c, plat::Msg::MouseMove, 4, 4);
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked.back(), c);
      EXPECT_EQ(plat::cursor_shape(c), b ? plat::CursorShape::MyWait : plat::CursorShape::Arrow)
          << c << " busy " << b;
    }
  }
  // Declined, a control without a cursor of its own shows its window's own cursor.
  plat::set_window_cursor(w, plat::CursorShape::Wait);
  // The loop ended with busy false, so the window declines here as well.
  plat::simulate_mouse(controls[0], plat::Msg::MouseMove, 5, 5);
  EXPECT_EQ(plat::cursor_shape(controls[0]), plat::CursorShape::Wait);
  plat::destroy_window(w);
}

// A window without accelerators of its own can use another window's: the keys typed in it
// reach the owner's procedure as its commands.
TEST(PlatformWindow, AcceleratorsOfAnOwnerWindow) {
  Recorder owner_seen, other_seen;
  plat::Hwnd owner = MakeWindow(owner_seen);
  plat::set_accelerators(owner, {{'X', plat::kModAlt, 9042, false}});
  // The pass without sharing has to come first. The owner's messages are not cleared in between,
  // so its count goes from 0 to 1; in the other order the unshared pass would still see the
  // earlier command.
  for (bool shared : {false, true}) {
    plat::Hwnd other = MakeWindow(other_seen);
    plat::Hwnd edit =
        plat::create_control(other, {plat::ControlKind::MultiEdit, kEditId, "", 0, 0, 0, 100, 50});
    if (shared) plat::set_accelerator_owner(other, owner);
    plat::simulate_key(edit, 'X', plat::kModAlt, "x");
    EXPECT_EQ(owner_seen.Count(plat::Msg::Command, 9042), shared ? 1 : 0);
    // The window where the key was typed gets no command in either pass, even when it borrows the
    // accelerators.
    EXPECT_EQ(other_seen.Count(plat::Msg::Command, 9042), 0);
    plat::destroy_window(other);
  }
  ASSERT_FALSE(owner_seen.got.empty());
  EXPECT_EQ(owner_seen.got.back().code, plat::kAccelerator);
  plat::destroy_window(owner);
}

}  // namespace

namespace {

// Tells a window to destroy itself from inside its own procedure, so a test can choose when that
// happens by posting or sending it.
constexpr int kCloseYourself = 77;

// Closes a window while its own procedure is still waiting further down the stack, once by way of
// a button click and once by way of a mouse move. The code below the wait must return cleanly
// although the window is gone.
TEST(PlatformWindow, WindowClosedInsideANestedWaitOutlivesTheWaitSafely) {
  plat::Hwnd button = plat::kNoWindow;
  int unwound = 0;
  plat::WindowSpec desc;
  // Both a control's handler and the window's own mouse handler are below the procedure on the
  // stack while it waits; the window is closed inside the wait.
  auto wait_and_close = [&](plat::Hwnd h) {
    // Posted, not called directly, so the window is destroyed by a nested call of the procedure
    // during the waits below.
    plat::post_command(h, kCloseYourself);
    for (int i = 0; i < 5; ++i) plat::wait_events(5);
    EXPECT_FALSE(plat::is_window(h));
    EXPECT_EQ(plat::get_text(button), "");
    // Reached only when the waits have returned, so the final count of 2 shows that each route
    // came back once.
    ++unwound;
  };
  desc.proc = [&](plat::Hwnd h, const plat::Message& m) {
    // After the wait the conditions below still read m, so the message has to stay valid though
    // its window no longer exists.
    if (m.type == plat::Msg::SetCursor) wait_and_close(h);
    if (m.type == plat::Msg::Command && m.id == kButtonId) wait_and_close(h);
    if (m.type == plat::Msg::Command && m.id == kCloseYourself) plat::destroy_window(h);
    return false;
  };
  for (bool via_button : {true, false}) {
    plat::Hwnd w = plat::create_window(desc);
    button = plat::create_control(w, {plat::ControlKind::Button, kButtonId, "Go", 0, 5, 5, 60, 24});
    plat::show_window(w, plat::ShowCmd::Normal);
    if (via_button) {
      // A click is a press and a release. The command comes from these calls, and by the time they
      // return the window and the button are dead.
      plat::simulate_mouse(button, plat::Msg::MouseDown, 10, 10);
      plat::simulate_mouse(button, plat::Msg::MouseUp, 10, 10);
    } else {
      // The point lies outside the button, which ends at 65,29, so it is the window's own mouse
      // handling that asks for the cursor.
      plat::simulate_mouse(w, plat::Msg::MouseMove, 100, 100);
    }
    // The handlers have returned by now, so any deletion put off until then gets its chance to run
    // before the next pass.
    plat::pump_events();
    plat::wait_events(30);
  }
  EXPECT_EQ(unwound, 2);
}

// A modal dialog whose owner goes away must end by itself, with the result of a cancel.
TEST(PlatformWindow, DestroyingTheOwnerEndsItsModalDialog) {
  plat::WindowSpec desc;
  desc.proc = [](plat::Hwnd h, const plat::Message& m) {
    if (m.type == plat::Msg::Command && m.id == kCloseYourself) plat::destroy_window(h);
    return true;
  };
  plat::Hwnd owner = plat::create_window(desc);
  plat::DialogTemplate t;
  t.name = "DLG_OWNED";
  t.w = 100;
  t.h = 40;
  plat::ScriptedAnswer a;
  a.expect = "DLG_OWNED";
  // Runs while the dialog is up and before the scripted button is pressed. The command is sent,
  // not posted, so the owner is already destroyed when this returns.
  a.before_press = [owner](plat::Hwnd) { plat::send_command(owner, kCloseYourself); };
  a.press = 0;
  plat::script_push(a);
  int result = plat::run_dialog(t, owner, [](plat::Hwnd, const plat::Message&) { return false; });
  // The script's press is 0, so a result of kIdCancel comes from losing the owner and not from the
  // answer.
  EXPECT_EQ(result, plat::kIdCancel);
  EXPECT_FALSE(plat::is_window(owner));
}

}  // namespace
