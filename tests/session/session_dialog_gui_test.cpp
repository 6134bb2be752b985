// The session dialog and the advanced-connection dialog, driven through the scripting hook;
// what they store is read back from KORVEL.INI.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "gui/dialogs/session_dialog.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/ui/input_dialogs.h"
#include "platform/qt/dialog.h"
#include "support/ini_fixture.h"
#include "support/program_fixture.h"

namespace {

constexpr int kInputField = 3020;  // entry field of "DLG_INPUT"

// Fixture for the host dialog. A test sets up g_program.profile and the ini file, queues scripted
// answers and then opens the dialog, which hands its result back through working_. The tests
// expect a result of 1 for OK and 0 for Cancel.
class SessionDialogTest : public IniFixture {
 protected:
  // The firewall password sits in the active session, outside the ini file, and
  // FirewallGroupIsWrittenToTheSharedSection leaves "abc" there. Without the clear, tests run
  // later in the same process would start with it.
  void SetUp() override {
    IniFixture::SetUp();
    ActiveSession().firewall_password.clear();
  }
  // Runs DLG_HOST over a working copy; `steps` runs inside the open dialog, then `press`.
  int RunHost(std::function<void(plat::Hwnd)> steps, int press) {
    // The answer has to be queued before the dialog opens, because RunSessionDialog returns only
    // once the scripted button has closed it. Anything a test wants to see in the controls must
    // therefore be read inside `steps`.
    plat::ScriptedAnswer a;
    a.expect = "DLG_HOST";
    a.before_press = std::move(steps);
    a.press = press;
    plat::script_push(std::move(a));
    return RunSessionDialog(plat::kNoWindow, working_);
  }
  // Sends just the click notification. For a check box the test sets the tick itself first, as the
  // anonymous tests do.
  static void Click(plat::Hwnd dlg, int id) { plat::send_command(dlg, id, plat::kButtonClicked); }
  // Puts the whole name in at once and then reports the edit, so that the dialog looks the name
  // up. TypingAKnownNameLoadsIt takes the slower way, through single key presses.
  static void TypeName(plat::Hwnd dlg, const std::string& name) {
    plat::set_item_text(dlg, host_ids::kName, name);
    plat::send_command(dlg, host_ids::kName, plat::kComboEditChange);
  }
  // Host dialog tests leave this empty and expect the dialog to fill it from g_program.profile;
  // advanced dialog tests set it directly. It is new for each test but carries over between the
  // passes of a loop inside one.
  SessionProfile working_;
};

// Each host is the section name plus ".example"; DeleteAsksFirstThenSelectsTheNextItem builds its
// expected hosts from that rule. The text ends with a newline so that another section can be
// appended to it.
constexpr const char* kThreeProfiles =
    "[_config_]\nSESSION=b\n"
    "[a]\nHOST=a.example\nUID=ann\n"
    "[b]\nHOST=b.example\nUID=bob\n"
    "[c]\nHOST=c.example\nUID=cid\n";

TEST_F(SessionDialogTest, TypingAKnownNameLoadsIt) {
  PutIni(kThreeProfiles);
  g_program.profile.name = "a";
  std::string host_shown, user_shown;
  const int r = RunHost(
      [&](plat::Hwnd dlg) {
        // Typed key by key: "b" loads b, "bx" names no profile, then the field is emptied
        // and "c" loads c.
        plat::set_item_text(dlg, host_ids::kName, "");
        // The key code is the upper-case letter and the typed text the lower-case one: "b" is sent
        // as key 'B' with text "b". After the loop the field holds "bx".
        for (const char* key : {"b", "x"})
          plat::simulate_key(plat::item(dlg, host_ids::kName), std::toupper(key[0]), 0, key);
        // Two backspaces are needed: the first takes the field from "bx" back to "b", the second
        // empties it. With one fewer, the next key would give "bc", which names no profile.
        plat::simulate_key(plat::item(dlg, host_ids::kName), plat::kKeyBack);
        plat::simulate_key(plat::item(dlg, host_ids::kName), plat::kKeyBack);
        plat::simulate_key(plat::item(dlg, host_ids::kName), 'C', 0, "c");
        host_shown = plat::get_item_text(dlg, host_ids::kHost);
        user_shown = plat::get_item_text(dlg, host_ids::kUser);
      },
      plat::kIdOk);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(host_shown, "c.example");
  EXPECT_EQ(user_shown, "cid");
  EXPECT_EQ(working_.name, "c");
  EXPECT_EQ(working_.host, "c.example");
}

// A saved profile whose section has no "HOST" (its host is its name) loads when it is chosen
// from the list or typed, like any other, and keeps plain FTP; "新的[&W]" makes a new profile,
// which requires TLS.
TEST_F(SessionDialogTest, AProfileWithoutHostLoadsWhenChosenAndStaysPlain) {
  // Profile "a", which the dialog opens on, has TLS=2, while "old.example" has neither HOST nor
  // TLS. If a value of "a" stayed behind when the other profile is loaded, the check for kTlsPlain
  // would fail.
  PutIni(
      "[_config_]\nSESSION=a\n[a]\nHOST=a.example\nUID=ann\nTLS=2\n"
      "[old.example]\nUID=olga\nDIR=/pub\n");
  struct Case {
    const char* what;
    bool typed;  // typed into the name field, not chosen from the list
  } cases[] = {{"chosen", false}, {"typed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both passes start again from "a", so the second one has to load "old.example" too and cannot
    // find it already current.
    g_program.profile = SessionProfile{};
    g_program.profile.name = "a";
    std::string host_shown, user_shown;
    const int r = RunHost(
        [&](plat::Hwnd dlg) {
          if (c.typed) {
            TypeName(dlg, "old.example");
          } else {
            const plat::Hwnd names = plat::item(dlg, host_ids::kName);
            const int at = plat::list_find_exact(names, "old.example");
            // A failed ASSERT here leaves the lambda, not the test: the dialog is still closed by
            // the scripted OK and the expectations below still run.
            ASSERT_GE(at, 0);
            // Choosing from the list takes two steps, setting the selection and then reporting the
            // change; the report is what the dialog reacts to.
            plat::list_set_cur_sel(names, at);
            plat::send_command(dlg, host_ids::kName, plat::kComboSelChange);
          }
          host_shown = plat::get_item_text(dlg, host_ids::kHost);
          user_shown = plat::get_item_text(dlg, host_ids::kUser);
        },
        plat::kIdOk);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(host_shown, "old.example");
    EXPECT_EQ(user_shown, "olga");
    EXPECT_EQ(working_.host, "old.example");
    EXPECT_EQ(working_.remote_dir, "/pub");
    EXPECT_EQ(working_.tls_mode, kTlsPlain);
  }
  // "新的[&W]" from that profile: a new one, encrypted.
  g_program.profile = SessionProfile{};
  // Starting from the plain profile matters: a new profile that took over the current TLS mode
  // would come out as kTlsPlain and fail the last check.
  g_program.profile.name = "old.example";
  const int r = RunHost(
      [&](plat::Hwnd dlg) {
        Click(dlg, host_ids::kNew);
        plat::set_item_text(dlg, host_ids::kHost, "new.example");
        plat::set_item_text(dlg, host_ids::kUser, "nina");
      },
      plat::kIdOk);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(working_.host, "new.example");
  EXPECT_EQ(working_.tls_mode, kTlsExplicitRequired);
}

// "刪除[&E]..." asks first; Yes removes the section at once and the next item becomes the edited
// profile, No (also the answer when there is no screen) keeps everything.
TEST_F(SessionDialogTest, DeleteAsksFirstThenSelectsTheNextItem) {
  // The file is written once and the cases build on each other, so their order matters. Deleting
  // "b" leaves 2 items and shows "c"; answering No for "a" leaves 2; deleting "c", the last in the
  // list, shows "a" and leaves 1.
  PutIni(kThreeProfiles);
  struct Case {
    const char* deleted;
    int answer;
    const char* next;  // shown afterwards
    int items;
  } cases[] = {
      {"b", plat::kIdYes, "c", 2}, {"a", plat::kIdNo, "a", 2}, {"c", plat::kIdYes, "a", 1}};
  for (const auto& c : cases) {
    g_program.profile.name = c.deleted;
    std::string name_shown, host_shown;
    int items = -1;
    // The record of opened dialogs is compared as a whole below, so it must hold this pass alone.
    plat::script_clear_seen();
    const int r = RunHost(
        [&](plat::Hwnd dlg) {
          plat::ScriptedAnswer answer;
          answer.expect = "MessageBox";
          answer.press = c.answer;
          // Queued from inside the open dialog, after the DLG_HOST answer has been taken and
          // before the click that brings up the question.
          plat::script_push(answer);
          Click(dlg, host_ids::kDelete);
          name_shown = plat::get_item_text(dlg, host_ids::kName);
          host_shown = plat::get_item_text(dlg, host_ids::kHost);
          items = plat::list_count(plat::item(dlg, host_ids::kName));
        },
        plat::kIdCancel);
    EXPECT_EQ(r, 0);
    // Comparing the full list checks the wording and the order, and also that no further box
    // appeared.
    EXPECT_EQ(plat::script_seen(),
              (std::vector<std::string>{
                  "DLG_HOST", std::string("MessageBox:KORVEL:delete profile ") + c.deleted + "?"}));
    EXPECT_EQ(name_shown, c.next) << c.deleted;
    EXPECT_EQ(host_shown, std::string(c.next) + ".example") << c.deleted;
    // Cancel does not bring the section back: the deletion was stored at once.
    EXPECT_EQ(Read(c.deleted, "HOST"),
              c.answer == plat::kIdYes ? "<absent>" : std::string(c.deleted) + ".example")
        << c.deleted;
    EXPECT_EQ(items, c.items) << c.deleted;
  }
  // "a" has outlived both the refused deletion and the deletions of its neighbours.
  EXPECT_EQ(Read("a", "HOST"), "a.example");
}

// The autosave box is not touched, so this relies on the setting being off at the start. OK still
// returns the edit in working_; comparing the whole file text also shows that the comment was not
// written.
TEST_F(SessionDialogTest, OkWithAutosaveOffLeavesTheFileUnchanged) {
  PutIni(kThreeProfiles);
  g_program.profile.name = "a";
  const std::string before = IniText();
  const int r = RunHost(
      [](plat::Hwnd dlg) {
        plat::set_item_text(dlg, host_ids::kHost, "edited.example");
        plat::set_item_text(dlg, host_ids::kComment, "note");
      },
      plat::kIdOk);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(working_.host, "edited.example");
  EXPECT_EQ(IniText(), before);
}

TEST_F(SessionDialogTest, OkWithAutosaveOnSavesProfileAndComment) {
  PutIni(kThreeProfiles);
  g_program.profile.name = "a";
  const int r = RunHost(
      [](plat::Hwnd dlg) {
        // The tick is set in the same dialog that OK then closes, so the new setting must already
        // count for that very OK.
        plat::set_check(plat::item(dlg, host_ids::kAutoSave), 1);
        plat::set_item_text(dlg, host_ids::kHost, "edited.example");
        plat::set_item_text(dlg, host_ids::kComment, "note");
      },
      plat::kIdOk);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g_program.settings.autosave, 1);
  EXPECT_EQ(Read("a", "HOST"), "edited.example");
  EXPECT_EQ(Read("a", "COMMENT"), "note");
  EXPECT_EQ(Read("_config_", "AUTOSAVE"), "<absent>");  // in memory only
}

// Two kinds of change have to be undone: another profile loaded by name, and a field edited after
// that. The test never fills working_ itself, so finding "a" there shows that the dialog put the
// current profile into it.
TEST_F(SessionDialogTest, CancelRestoresTheCurrentProfile) {
  PutIni(kThreeProfiles);
  g_program.profile.name = "a";
  g_program.profile.host = "a.example";
  const std::string before = IniText();
  const int r = RunHost(
      [](plat::Hwnd dlg) {
        TypeName(dlg, "b");
        plat::set_item_text(dlg, host_ids::kHost, "x.example");
      },
      plat::kIdCancel);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(working_.name, "a");
  EXPECT_EQ(working_.host, "a.example");
  EXPECT_EQ(IniText(), before);
}

TEST_F(SessionDialogTest, SavePasswordBoxDecidesWhetherPwdIsStored) {
  PutIni(kThreeProfiles);
  // Ticked comes first on purpose. The second pass then finds PWD already in the file, so it
  // checks that saving with the box off removes the key, not merely that none is added.
  for (int tick : {1, 0}) {
    g_program.profile.name = "b";
    RunHost(
        [tick](plat::Hwnd dlg) {
          plat::set_item_text(dlg, host_ids::kPassword, "abc");
          plat::set_check(plat::item(dlg, host_ids::kSavePassword), tick);
          Click(dlg, host_ids::kSave);
        },
        plat::kIdCancel);
    // The dialog was closed with Cancel, so the value can only come from the Save button, which
    // writes at once. "616365" is the stored form of "abc".
    EXPECT_EQ(Read("b", "PWD"), tick ? "616365" : "<absent>") << tick;
  }
}

// The name field is left alone after "New", so the host has to supply the section name. The list
// grows from 3 items to 4 while the dialog is still open.
TEST_F(SessionDialogTest, SaveWithAnEmptyNameUsesTheHostAndListsIt) {
  PutIni(kThreeProfiles);
  g_program.profile.name = "a";
  int items_after = 0;
  RunHost(
      [&](plat::Hwnd dlg) {
        Click(dlg, host_ids::kNew);
        plat::set_item_text(dlg, host_ids::kHost, "new.example");
        Click(dlg, host_ids::kSave);
        items_after = plat::list_count(plat::item(dlg, host_ids::kName));
      },
      plat::kIdCancel);
  EXPECT_EQ(items_after, 4);
  EXPECT_EQ(Read("new.example", "HOST"), "new.example");
}

// A settings file that cannot be written (here a folder of that name) loses the save: the
// user is told so in the error colour instead of seeing nothing.
TEST_F(SessionDialogTest, ASaveThatCannotBeWrittenIsReportedAsFailed) {
  // The file has to go first, since a folder cannot be created where a file exists; remove() does
  // not mind if there is none. A folder blocks the write even for root, whom permission bits would
  // not stop.
  std::filesystem::remove(g_program.settings.ini_path);
  std::filesystem::create_directory(g_program.settings.ini_path);
  // An emptied log ensures that the message found below was written by this save.
  g_program.log = MessageLog{};
  RunHost(
      [&](plat::Hwnd dlg) {
        Click(dlg, host_ids::kNew);
        plat::set_item_text(dlg, host_ids::kHost, "new.example");
        Click(dlg, host_ids::kSave);
      },
      plat::kIdCancel);
  bool reported = false;
  // The message may be in any slot, so the whole log is searched. Flag and text must match in the
  // same slot: an ordinary line with these words, or a different failure, does not count.
  for (int i = 0; i < kLogLines; ++i)
    reported = reported || (g_program.log.failed[i] &&
                            g_program.log.lines[i].find("could not be saved") != std::string::npos);
  EXPECT_TRUE(reported);
  // The failed save must not have replaced the folder with a file either.
  EXPECT_TRUE(std::filesystem::is_directory(g_program.settings.ini_path));
}

// The reserved names are given in another case than the sections "_config_" and "FIREWALL", so the
// comparison must ignore case. The rows spread the refusal over the OK, Save and Delete buttons.
// FIREWALL holds real keys, so that a wrongly accepted "Firewall" would change the file.
TEST_F(SessionDialogTest, NamesThatCannotBeAProfileAreRefusedWithTheReason) {
  const std::string ini = std::string(kThreeProfiles) + "[FIREWALL]\nHOST=fw.example\nUID=fw\n";
  struct Case {
    const char* name;
    int button;
    const char* reason;
  } cases[] = {
      {"a]b", plat::kIdOk, "\"]\""},
      {"   ", host_ids::kSave, "only blanks"},
      {"_CONFIG_", host_ids::kSave, "own settings"},
      {"Firewall", plat::kIdOk, "own settings"},
      {"firewall", host_ids::kDelete, "own settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for every row, so that damage done by one name is not blamed on the next.
    PutIni(ini);
    g_program.profile.name = "a";
    plat::script_clear_seen();
    plat::ScriptedAnswer box;
    box.expect = "MessageBox";
    box.press = plat::kIdOk;
    bool still_open = false;
    const int r = RunHost(
        [&](plat::Hwnd dlg) {
          plat::script_push(box);
          // With a host filled in, the name is what is left to object to.
          plat::set_item_text(dlg, host_ids::kHost, "h.example");
          plat::set_item_text(dlg, host_ids::kName, c.name);
          Click(dlg, c.button);
          // Read after the message box has been answered: a refused OK must leave the dialog open
          // for correction. The scripted Cancel closes it afterwards, which is why the result is
          // 0.
          still_open = plat::item(dlg, host_ids::kName) != plat::kNoWindow;
        },
        plat::kIdCancel);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(IniText(), ini);  // nothing written, nothing wiped
    bool told = false;
    // An entry for a box reads "MessageBox:", title, ":", text. Only a fragment of the reason is
    // looked for, so the rest of the sentence may be reworded.
    for (const std::string& seen : plat::script_seen())
      told = told || (seen.starts_with("MessageBox:KORVEL:") && seen.find(c.reason) != seen.npos);
    EXPECT_TRUE(told);
  }
}

TEST_F(SessionDialogTest, SavedNamesAreTrimmed) {
  PutIni(kThreeProfiles);
  g_program.profile.name = "a";
  bool listed = false;
  RunHost(
      [&](plat::Hwnd dlg) {
        plat::set_item_text(dlg, host_ids::kName, "  padded\t");
        Click(dlg, host_ids::kSave);
        listed = plat::list_find_exact(plat::item(dlg, host_ids::kName), "padded") >= 0;
      },
      plat::kIdCancel);
  EXPECT_TRUE(listed);
  // The raw text is searched for the exact header, so blanks or a tab left inside the brackets
  // would fail the test.
  EXPECT_NE(IniText().find("[padded]\n"), std::string::npos) << IniText();
}

TEST_F(SessionDialogTest, AnonymousBoxAsksForTheMailAddressUntilGiven) {
  // ACT is given so that the empty account expected below proves the box cleared it.
  PutIni("[a]\nHOST=a.example\nUID=ann\nACT=acct\n");
  g_program.profile.name = "a";
  std::string user, password, account;
  // RunHost does not fit here, because it pushes its answer and opens the dialog in one go. The
  // two prompts must already be queued behind DLG_HOST: host dialog, empty answer, real address.
  plat::ScriptedAnswer host;
  host.expect = "DLG_HOST";
  host.before_press = [&](plat::Hwnd dlg) {
    plat::set_check(plat::item(dlg, host_ids::kAnonymous), 1);
    // The click comes back only after both prompts have been answered, so the fields read next
    // hold the final values.
    Click(dlg, host_ids::kAnonymous);
    user = plat::get_item_text(dlg, host_ids::kUser);
    password = plat::get_item_text(dlg, host_ids::kPassword);
    account = plat::get_item_text(dlg, host_ids::kAccount);
  };
  host.press = plat::kIdOk;
  plat::script_push(host);
  plat::ScriptedAnswer empty;  // an empty answer asks again
  empty.expect = "DLG_INPUT";
  empty.texts = {{kInputField, ""}};
  plat::script_push(empty);
  plat::ScriptedAnswer mail;
  mail.expect = "DLG_INPUT";
  mail.texts = {{kInputField, "me@example.org"}};
  plat::script_push(mail);

  EXPECT_EQ(RunSessionDialog(plat::kNoWindow, working_), 1);
  EXPECT_EQ(user, "anonymous");
  EXPECT_EQ(password, "me@example.org");
  EXPECT_EQ(account, "");
  // The address is kept in the settings as well as in the profile, which is what lets
  // AnonymousBoxWithAKnownAddressDoesNotAsk go without a prompt.
  EXPECT_EQ(g_program.settings.mail_addr, "me@example.org");
  EXPECT_EQ(working_.user, "anonymous");
  EXPECT_EQ(working_.password, "me@example.org");
  EXPECT_EQ(working_.account, "");
  int prompts = 0;
  for (const auto& s : plat::script_seen()) prompts += s == "DLG_INPUT";
  // Exactly two: one for the empty answer and one for the address that was accepted.
  EXPECT_EQ(prompts, 2);
}

TEST_F(SessionDialogTest, AnonymousBoxWithAKnownAddressDoesNotAsk) {
  PutIni("[a]\nHOST=a.example\n");
  g_program.profile.name = "a";
  // Stands in for an address given earlier. No DLG_INPUT answer is queued, and the loop at the end
  // checks that none was asked for.
  g_program.settings.mail_addr = "known@example.org";
  RunHost(
      [](plat::Hwnd dlg) {
        plat::set_check(plat::item(dlg, host_ids::kAnonymous), 1);
        Click(dlg, host_ids::kAnonymous);
      },
      plat::kIdOk);
  EXPECT_EQ(working_.password, "known@example.org");
  for (const auto& s : plat::script_seen()) EXPECT_NE(s, "DLG_INPUT");
}

// ---------------------------------------------------------------------------------------------
// Advanced dialog

class AdvancedDialogTest : public SessionDialogTest {
 protected:
  // Opens the advanced dialog directly on working_, without the host dialog around it. The
  // caller's answer supplies texts, ticks and steps; one that leaves `press` alone closes the
  // dialog with OK, as the results of 1 show.
  int RunAdvanced(plat::ScriptedAnswer a) {
    a.expect = "DLG_ADV_CONNECT";
    plat::script_push(std::move(a));
    return RunAdvancedConnectDialog(plat::kNoWindow, working_);
  }
};

// Retries above 20 become 20 (35 gives 20), but "x" and 70000 give 0. A timeout of 0, an empty
// one, "abc" or 40000 falls back to 65. Port 9 falls back to 21 while 10 is kept; for the firewall
// port 27 falls back and 28 is kept.
TEST_F(AdvancedDialogTest, NumbersAreClamped) {
  struct Case {
    const char *retries, *timeout, *port, *fw_port;
    int want_retries, want_timeout, want_port;
    const char* want_fw_port;
  } cases[] = {
      {"35", "0", "5", "25", 20, 65, 21, "21"},       {"20", "30", "10", "28", 20, 30, 10, "28"},
      {"3", "", "2121", "2100", 3, 65, 2121, "2100"}, {"x", "abc", "", "", 0, 65, 21, "21"},
      {"70000", "1", "9", "27", 0, 1, 21, "21"},      {"1", "40000", "21", "21", 1, 65, 21, "21"},
  };
  for (const auto& c : cases) {
    // A fresh profile for each row, so that a number left by the row before cannot pass for a
    // result.
    working_ = SessionProfile{};
    plat::ScriptedAnswer a;
    a.texts = {{adv_ids::kRetries, c.retries},
               {adv_ids::kTimeout, c.timeout},
               {adv_ids::kPort, c.port},
               {adv_ids::kFwHost, "fw.example"},
               {adv_ids::kFwPort, c.fw_port}};
    // The firewall has to be ticked: with it off the FIREWALL section is not written, and the port
    // read back below would not come from this row.
    a.checks = {{adv_ids::kUseFirewall, 1}};
    EXPECT_EQ(RunAdvanced(a), 1);
    EXPECT_EQ(working_.retries, c.want_retries) << c.retries;
    EXPECT_EQ(working_.timeout, c.want_timeout) << c.timeout;
    EXPECT_EQ(working_.port, c.want_port) << c.port;
    EXPECT_EQ(Read("FIREWALL", "PORT"), c.want_fw_port) << c.fw_port;
    EXPECT_EQ(working_.use_firewall, 1);
  }
}

// The MLSD check shows the profile's setting and takes the user's choice.
TEST_F(AdvancedDialogTest, TheMachineListingsCheckFollowsTheProfile) {
  // Both starting values are tried and each is flipped with 1 - start, so a dialog that showed or
  // stored a fixed value would fail one of the passes.
  for (int start : {1, 0}) {
    working_ = SessionProfile{};
    working_.use_mlsd = static_cast<std::int16_t>(start);
    int shown = -1;
    plat::ScriptedAnswer a;
    a.before_press = [&](plat::Hwnd dlg) {
      shown = plat::get_check(plat::item(dlg, adv_ids::kMachineListings));
      plat::set_check(plat::item(dlg, adv_ids::kMachineListings), 1 - start);
    };
    EXPECT_EQ(RunAdvanced(a), 1);
    EXPECT_EQ(shown, start);
    EXPECT_EQ(working_.use_mlsd, 1 - start);
  }
}

TEST_F(AdvancedDialogTest, FirewallGroupIsWrittenToTheSharedSection) {
  // The password is encoded with the program's own function, so the dialog must decode it to show
  // "secret".
  PutIni("[FIREWALL]\nHOST=old.fw\nUID=bob\nPWD=" + EncodePassword("bob", "secret") +
         "\nPORT=2121\nFIRETYPE=2\n");
  std::string shown_password, shown_port;
  int shown_save = -1, shown_type = -1;
  plat::ScriptedAnswer a;
  a.before_press = [&](plat::Hwnd dlg) {
    shown_password = plat::get_item_text(dlg, adv_ids::kFwPassword);
    shown_port = plat::get_item_text(dlg, adv_ids::kFwPort);
    shown_save = plat::get_check(plat::item(dlg, adv_ids::kFwSavePassword));
    // The type buttons have consecutive ids, and the offset from kFwTypeFirst is the number kept
    // in FIRETYPE: the third button, offset 2, stands for the stored 2.
    for (int i = 0; i < 4; ++i)
      if (plat::get_check(plat::item(dlg, adv_ids::kFwTypeFirst + i)) == 1) shown_type = i;
    plat::set_check(plat::item(dlg, adv_ids::kUseFirewall), 1);
    plat::set_item_text(dlg, adv_ids::kFwUser, "anne");
    plat::set_item_text(dlg, adv_ids::kFwPassword, "abc");
    // The old choice is cleared by hand before the new one is set, so that one button of the group
    // is ticked when OK reads them.
    plat::set_check(plat::item(dlg, adv_ids::kFwTypeFirst + 2), 0);
    plat::set_check(plat::item(dlg, adv_ids::kFwTypeFirst + 3), 1);
  };
  EXPECT_EQ(RunAdvanced(a), 1);
  EXPECT_EQ(shown_password, "secret");
  EXPECT_EQ(shown_port, "2121");
  EXPECT_EQ(shown_save, 1);
  EXPECT_EQ(shown_type, 2);
  // The host was not edited and must survive the rewriting of the group.
  EXPECT_EQ(Read("FIREWALL", "HOST"), "old.fw");
  EXPECT_EQ(Read("FIREWALL", "UID"), "anne");
  EXPECT_EQ(Read("FIREWALL", "PWD"), "616365");
  EXPECT_EQ(Read("FIREWALL", "FIRETYPE"), "3");
  // The type goes to two places, the shared section and the profile being edited. The typed
  // password likewise reaches the active session in plain form besides the encoded PWD.
  EXPECT_EQ(working_.firewall_type, 3);
  EXPECT_EQ(ActiveSession().firewall_password, "abc");
}

TEST_F(AdvancedDialogTest, UntickingSavePasswordRemovesPwd) {
  PutIni("[FIREWALL]\nHOST=fw\nUID=bob\nPWD=" + EncodePassword("bob", "secret") + "\n");
  plat::ScriptedAnswer a;
  // The firewall tick is needed here too, otherwise the group would be left as it was and PWD with
  // it.
  a.checks = {{adv_ids::kUseFirewall, 1}, {adv_ids::kFwSavePassword, 0}};
  EXPECT_EQ(RunAdvanced(a), 1);
  EXPECT_EQ(Read("FIREWALL", "PWD"), "<absent>");
  EXPECT_EQ(Read("FIREWALL", "HOST"), "fw");
}

// Two ways of leaving the section alone. OK with the firewall off stores the cleared flag in the
// profile but drops the edited host; Cancel drops everything, including the retries typed as 9
// over 4.
TEST_F(AdvancedDialogTest, FirewallOffOrCancelWritesNothing) {
  PutIni("[FIREWALL]\nHOST=fw\nUID=bob\n");
  const std::string before = IniText();
  working_.use_firewall = 1;
  plat::ScriptedAnswer off;
  off.checks = {{adv_ids::kUseFirewall, 0}};
  off.texts = {{adv_ids::kFwHost, "other"}};
  EXPECT_EQ(RunAdvanced(off), 1);
  EXPECT_EQ(working_.use_firewall, 0);
  EXPECT_EQ(IniText(), before);

  working_.retries = 4;
  plat::ScriptedAnswer cancel;
  cancel.checks = {{adv_ids::kUseFirewall, 1}};
  cancel.texts = {{adv_ids::kRetries, "9"}, {adv_ids::kFwHost, "other"}};
  cancel.press = plat::kIdCancel;
  EXPECT_EQ(RunAdvanced(cancel), 0);
  EXPECT_EQ(working_.retries, 4);
  EXPECT_EQ(IniText(), before);
}

}  // namespace

namespace {

TEST_F(SessionDialogTest, LabelMnemonicsMoveTheFocusToTheirFields) {
  PutIni(kThreeProfiles);
  g_program.profile.name = "a";
  // `from` must differ from `to`, or a key that did nothing would pass; that is why the row
  // leading to kHost starts in kUser.
  struct Case {
    int from;
    int key;
    int to;
  } cases[] = {
      {host_ids::kUser, 'N', host_ids::kHost},    {host_ids::kHost, 'T', host_ids::kHostType},
      {host_ids::kHost, 'C', host_ids::kAccount}, {host_ids::kHost, 'O', host_ids::kRemoteDir},
      {host_ids::kHost, 'U', host_ids::kUser},
  };
  std::vector<int> landed;
  RunHost(
      [&](plat::Hwnd dlg) {
        plat::set_foreground(dlg);  // focus lives in the active window
        plat::pump_events();
        for (const auto& c : cases) {
          // The focus is put back before each key, so a row does not depend on where the previous
          // one ended.
          plat::set_focus(plat::item(dlg, c.from));
          plat::simulate_key(plat::item(dlg, c.from), c.key, plat::kModAlt);
          landed.push_back(plat::control_id(plat::focus()));
        }
      },
      plat::kIdCancel);
  // Stops here if the steps did not run in full; the loop below goes by landed.size() and would
  // pass on an empty list.
  ASSERT_EQ(landed.size(), std::size(cases));
  for (std::size_t i = 0; i < landed.size(); ++i) EXPECT_EQ(landed[i], cases[i].to) << i;
}

}  // namespace
