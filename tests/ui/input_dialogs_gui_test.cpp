// The shared input dialogs, the delete confirmation, centring, help topics and the about box,
// driven through the platform's scripting hook with the real dialogs.
#include <gtest/gtest.h>

#include <regex>

#include "engine/listing/listing_cache.h"
#include "gui/resources/help_pages.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/ui/about_box.h"
#include "gui/ui/help.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"

namespace {

using plat::ScriptedAnswer;

// A test queues its reply first, then makes the call that opens the dialog. The reply's hook runs
// while the dialog is open and copies what it shows into the `seen_` fields, which the test checks
// once the call has returned.
class InputDialogsTest : public ::testing::Test {
 protected:
  // The script queue, the list of seen dialogs and the two text globals outlive a test, so each
  // test starts by emptying them.
  void SetUp() override {
    plat::script_clear();
    plat::script_clear_seen();
    input_text.clear();
    prompt_text.clear();
  }
  void TearDown() override {
    // A reply still pending means that a dialog the test expected never opened.
    EXPECT_EQ(plat::script_pending(), 0u);
    main_.reset();
  }
  // Only the centring test fills this; in the others it stays empty and the reset in TearDown does
  // nothing.
  std::optional<guitest::StandInMainWindow> main_;  // the window the dialogs are opened for
  // Answers the next dialog: records what its fields held, types `answer`, presses `press`.
  void Answer(const char* dialog, int entry_id, std::string answer, int press) {
    ScriptedAnswer a;
    a.expect = dialog;
    // The hook runs after Answer has returned, so it holds its own copies of `entry_id` and
    // `answer`. It also writes through `this`, so the reply must be used up or cleared before the
    // fixture goes.
    a.before_press = [this, entry_id, answer](plat::Hwnd dlg) {
      seen_prompt_ = plat::get_item_text(dlg, input_ids::kPrompt);
      seen_entry_ = plat::get_item_text(dlg, entry_id);
      // Read here because the dialog is gone by the time the test can check its position.
      seen_rect_ = plat::window_rect(dlg);
      plat::set_item_text(dlg, entry_id, answer);
    };
    a.press = press;
    plat::script_push(std::move(a));
  }
  std::string seen_prompt_, seen_entry_;
  plat::Rect seen_rect_;
};

// 100 typed characters come back as 69, both in the caller's buffer and in `input_text`. The
// buffer's old content is what the field shows at first, and the extra argument 7 fills the %d of
// the prompt.
TEST_F(InputDialogsTest, AnswerIsCutTo69Characters) {
  std::string buffer = "initial";
  Answer("DLG_INPUT", input_ids::kEntry, std::string(100, 'a'), plat::kIdOk);
  EXPECT_EQ(InputText(180, &buffer, "Enter directory name (%d):", 7), 1);
  EXPECT_EQ(seen_prompt_, "Enter directory name (7):");
  EXPECT_EQ(seen_entry_, "initial");
  EXPECT_EQ(buffer, std::string(69, 'a'));
  EXPECT_EQ(input_text, buffer);
  EXPECT_EQ(plat::script_seen(), std::vector<std::string>{"DLG_INPUT"});
}

// The help topic travels with one dialog: Help opens its page, and the next dialog's own.
TEST_F(InputDialogsTest, HelpOpensTheTopicGivenToThisDialog) {
  std::string title;
  ScriptedAnswer a;
  a.expect = "DLG_INPUT";
  // Help is pressed while the dialog is still open and leaves it open; the reply's Cancel then
  // closes it, hence the 0 from InputText.
  a.before_press = [&title](plat::Hwnd dlg) {
    plat::send_command(dlg, input_ids::kHelp, plat::kButtonClicked);
    title = plat::help_window_title();
  };
  a.press = plat::kIdCancel;
  plat::script_push(a);
  EXPECT_EQ(InputText(630, nullptr, "Enter local file name:"), 0);
  EXPECT_EQ(title, FindHelpPage(630)->title);
  // The same reply is queued again, and its hook overwrites `title`. Topic 0 must now lead to the
  // contents page, so a topic of 630 left over from the first dialog would show up here.
  plat::script_push(a);
  EXPECT_EQ(InputText(0, nullptr, "Enter a name:"), 0);
  EXPECT_EQ(title, FindHelpPage(kHelpContentsTopic)->title);
}

TEST_F(InputDialogsTest, CancelKeepsTheCallersBuffer) {
  std::string buffer = "keep me";
  Answer("DLG_INPUT", input_ids::kEntry, "typed", plat::kIdCancel);
  EXPECT_EQ(InputText(0, &buffer, "Enter a name:"), 0);
  EXPECT_EQ(buffer, "keep me");
  // After Cancel the global holds the text the field started with, not the "typed" that was
  // entered.
  EXPECT_EQ(input_text, "keep me");
}

TEST_F(InputDialogsTest, WithoutBufferTheFieldStartsEmpty) {
  Answer("DLG_INPUT", input_ids::kEntry, "first answer", plat::kIdOk);
  ASSERT_EQ(InputText(0, nullptr, "One:"), 1);
  EXPECT_EQ(input_text, "first answer");
  Answer("DLG_INPUT", input_ids::kEntry, "second", plat::kIdOk);
  ASSERT_EQ(InputText(0, nullptr, "Two:"), 1);
  // `input_text` still holds "first answer" when the second dialog opens, so an empty field shows
  // that the global is not used as the starting text.
  EXPECT_EQ(seen_entry_, "");
  EXPECT_EQ(input_text, "second");
}

// The seen name tells this dialog apart from the plain DLG_INPUT, while the prompt arguments and
// the caller's string work as they do there.
TEST_F(InputDialogsTest, PasswordDialogHidesAndAnswers) {
  std::string pass;
  Answer("DLG_INPUT_PASSWORD", input_ids::kEntry, "s3cret", plat::kIdOk);
  EXPECT_EQ(InputPassword(0, &pass, "Password for %s:", "anonymous"), 1);
  EXPECT_EQ(pass, "s3cret");
  EXPECT_EQ(seen_prompt_, "Password for anonymous:");
  EXPECT_EQ(plat::script_seen(), std::vector<std::string>{"DLG_INPUT_PASSWORD"});
}

TEST_F(InputDialogsTest, HistoryDialogOffersCachedDirectories) {
  // SetUp leaves the program state alone, so this test resets it before it fills the active
  // session's cache.
  ResetProgram();
  ActiveSession().listing_cache.slots.push_back({"/pub/linux", "", true, false});
  ActiveSession().listing_cache.slots.push_back({"/home/me", "", true, false});
  int offered = -1;
  ScriptedAnswer a;
  a.expect = "DLG_INPUT1";
  a.before_press = [&](plat::Hwnd dlg) {
    // One control serves as both list and entry field: the count covers the two cached
    // directories, while its text is the "/start" passed by the caller, which is not counted among
    // them.
    offered = plat::list_count(plat::item(dlg, input_ids::kHistory));
    seen_entry_ = plat::get_item_text(dlg, input_ids::kHistory);
    plat::set_item_text(dlg, input_ids::kHistory, "/pub/" + std::string(90, 'd'));
  };
  plat::script_push(a);
  EXPECT_EQ(InputWithHistory(0, "/start", "Change to directory:"), 1);
  EXPECT_EQ(offered, 2);
  EXPECT_EQ(seen_entry_, "/start");
  // "/pub/" and 90 letters make 95 characters; the cut at 69 keeps the 5 of the path and 64 of the
  // letters.
  EXPECT_EQ(input_text, ("/pub/" + std::string(90, 'd')).substr(0, 69));
  ActiveSession().listing_cache.slots.clear();

  ScriptedAnswer cancel;
  cancel.expect = "DLG_INPUT1";
  cancel.press = plat::kIdCancel;
  plat::script_push(cancel);
  // Cancel returns 0 here as well, and `input_text` falls back to the starting text.
  EXPECT_EQ(InputWithHistory(0, "/back", "Change to directory:"), 0);
  EXPECT_EQ(input_text, "/back");
}

TEST_F(InputDialogsTest, ConfirmDeleteReturnsTheButton) {
  ScriptedAnswer a;
  a.expect = "MessageBox";
  a.press = plat::kIdNo;
  plat::script_push(a);
  // The result is the id of the button itself, not the 1 or 0 of the input dialogs, so a caller
  // has to compare it with the ids.
  EXPECT_EQ(ConfirmDelete("notes.txt"), plat::kIdNo);
  EXPECT_EQ(prompt_text, "Are you sure you want to delete \"notes.txt\"?");
  ASSERT_EQ(plat::script_seen().size(), 1u);
  // For a message box the script records the kind, the caption and the text, joined by colons.
  EXPECT_EQ(plat::script_seen()[0],
            "MessageBox:Verify Deletion:Are you sure you want to delete \"notes.txt\"?");
}

TEST_F(InputDialogsTest, CentredOverTheMainWindowNeverAboveTheScreen) {
  plat::WindowSpec desc;
  desc.class_name = "KORVEL";
  desc.title = "KORVEL";
  desc.x = 300;
  desc.y = 200;
  desc.w = 600;
  desc.h = 400;
  main_.emplace(desc);
  const plat::Hwnd main = main_->hwnd();
  plat::show_window(main, plat::ShowCmd::Normal);
  Answer("DLG_INPUT", input_ids::kEntry, "", plat::kIdCancel);
  InputText(0, nullptr, "Centre:");
  // The expected centre is the middle of the client area, converted to screen coordinates because
  // the dialog's rectangle is in those.
  plat::Size c = plat::client_size(main);
  int cx = c.w / 2, cy = c.h / 2;
  plat::screen_from_client(main, cx, cy);
  // Within the few pixels a window frame adds between setting and reading the outer rectangle.
  EXPECT_NEAR(seen_rect_.x + seen_rect_.w / 2, cx, 4);
  EXPECT_NEAR(seen_rect_.y + seen_rect_.h / 2, cy, 4);

  // A main window near the top, shorter than the dialog: the dialog goes to y 0.
  plat::set_window_rect(main, {300, 0, 600, 60});
  Answer("DLG_INPUT", input_ids::kEntry, "", plat::kIdCancel);
  InputText(0, nullptr, "Top:");
  // The window's middle lies near y 30, so a dialog taller than about 60 pixels centred there
  // would begin at a negative y; it is held at 0.
  EXPECT_EQ(seen_rect_.y, 0);

  // Minimised: centred on the screen.
  plat::show_window(main, plat::ShowCmd::Minimized);
  Answer("DLG_INPUT", input_ids::kEntry, "", plat::kIdCancel);
  InputText(0, nullptr, "Screen:");
  plat::Rect screen = plat::screen_rect();
  // Only the screen's width and height enter the sum, which takes its top left corner to be 0, 0.
  EXPECT_NEAR(seen_rect_.x + seen_rect_.w / 2, screen.w / 2, 4);
  EXPECT_NEAR(seen_rect_.y + seen_rect_.h / 2, screen.h / 2, 4);
}

TEST(Help, TopicsOpenTheirPages) {
  // Topics 0 and 7 turn into the contents topic 10, but 11 comes back unchanged although it has no
  // page.
  EXPECT_EQ(HelpPageTopic(0), 10);
  EXPECT_EQ(HelpPageTopic(7), 10);
  EXPECT_EQ(HelpPageTopic(10), 10);
  EXPECT_EQ(HelpPageTopic(11), 11);
  EXPECT_EQ(HelpPageTopic(380), 380);
  for (int topic : {10,  30,  35,  80,  82,  85,  140, 145, 180, 185, 200, 220, 230,
                    260, 263, 265, 266, 270, 380, 530, 630, 640, 650, 700, 710}) {
    const HelpPage* page = FindHelpPage(topic);
    // Stops the test before the next line would use a null page.
    ASSERT_NE(page, nullptr) << topic;
    EXPECT_NE(HelpPageHtml(topic).find(page->title), std::string::npos) << topic;
  }
  // This expects the Chinese contents page, so a test that switches the interface language has to
  // switch it back.
  EXPECT_NE(HelpPageHtml(0).find("目錄"), std::string::npos);
  EXPECT_NE(HelpPageHtml(11).find("11"), std::string::npos);  // no such page: says so
  ShowHelp(30);  // the real help window opens without a screen too
  plat::close_help();
}

TEST(AboutBox, SystemLines) {
  EXPECT_EQ(EnvironmentLine(486, WindowingMode::Enhanced, false), "486 Enhanced Mode");
  EXPECT_EQ(EnvironmentLine(386, WindowingMode::Enhanced, true), "386 Enhanced Mode Paged Memory");
  EXPECT_EQ(EnvironmentLine(286, WindowingMode::Standard, false), "286 Standard Mode");
  // Processor number 0 gives the general "80x86" in place of a model number.
  EXPECT_EQ(EnvironmentLine(0, WindowingMode::Enhanced, true), "80x86 Enhanced Mode Paged Memory");
  EXPECT_EQ(CoprocessorLine(false), "Not Present");
  // 1048575 bytes are one short of 1024 KB, and the division rounds down to 1023.
  EXPECT_EQ(FreeKbLine(1048575), "1023 KB Free");

  std::map<int, std::string> shown;
  plat::ScriptedAnswer a;
  a.expect = "DLG_ABOUT";
  a.before_press = [&](plat::Hwnd dlg) {
    for (int id : {about_ids::kEnvironment, about_ids::kCoprocessor, about_ids::kMemory,
                   about_ids::kDisk, about_ids::kVersion, about_ids::kNotice}) {
      // The texts are copied out while the dialog is open, for the checks after ShowAboutBox
      // returns.
      shown[id] = plat::get_item_text(dlg, id);
    }
  };
  a.press = about_ids::kOk;
  plat::script_push(a);
  ShowAboutBox(plat::kNoWindow);
  EXPECT_EQ(shown[about_ids::kEnvironment], "80x86 Enhanced Mode Paged Memory");
  EXPECT_EQ(shown[about_ids::kCoprocessor], "Present");
  EXPECT_TRUE(std::regex_match(shown[about_ids::kMemory], std::regex("[1-9][0-9]* KB Free")))
      << shown[about_ids::kMemory];
  // Unlike the memory line, which must not start with 0, this pattern accepts "0 KB Free", so a
  // full disk does not fail the test.
  EXPECT_TRUE(std::regex_match(shown[about_ids::kDisk], std::regex("[0-9]+ KB Free")))
      << shown[about_ids::kDisk];
  EXPECT_EQ(shown[about_ids::kVersion], VersionLine());
  EXPECT_FALSE(shown[about_ids::kNotice].empty());
}

}  // namespace
