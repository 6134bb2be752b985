/*
 * Each test here runs between a SetUp() that resets the program, empties the dialog script and
 * points the program at an INI path in a new folder, and a TearDown() that undoes this in a fixed
 * order. The log helpers all read through LogLines(), so they see the same filtered lines.
 * CancelAfter() links the test's thread and a helper thread through one shared stop state.
 */
#include "support/ftp_test_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/app/gui_host.h"
#include "gui/resources/input_dialog_templates.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace ftptest {

void FtpTest::SetUp() {
  ProgramTest::SetUp();
  plat::script_clear();
  plat::script_clear_seen();
  dir_ = testdirs::NewDir("ftptest").string();
  ini_path_ = dir_ + "/KORVEL.INI";
  g_program.UseIniFile(ini_path_);
  g_program.settings.verbose = 1;
  g_program.log.verbose = true;
  window_.emplace();
}

void FtpTest::TearDown() {
  // The thread sleeps its full delay even if the awaited call returned early, so this can wait;
  // destroying a joinable std::thread would terminate the process.
  if (canceller_.joinable()) canceller_.join();
  stop_scope_.reset();
  CloseSessionSockets(ActiveSession(), false);
  window_.reset();
  plat::script_clear();
  std::error_code ec;
  fs::remove_all(dir_, ec);
  ProgramTest::TearDown();
}

// Empty entries are dropped, so LogHas("") is false even when the log holds a blank line.
std::vector<std::string> FtpTest::LogLines() {
  std::vector<std::string> out;
  for (const auto& l : g_program.log.lines)
    if (!l.empty()) out.push_back(l);
  return out;
}

bool FtpTest::LogHas(std::string_view line) {
  for (const auto& l : LogLines())
    if (l == line) return true;
  return false;
}

bool FtpTest::LogContains(std::string_view fragment) {
  for (const auto& l : LogLines())
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

std::string FtpTest::LogText() {
  std::string all;
  for (const auto& l : LogLines()) all += "  | " + l + "\n";
  return all;
}

void FtpTest::AnswerPrompt(const std::string& dialog, const std::optional<std::string>& entry) {
  plat::ScriptedAnswer a;
  a.expect = dialog;
  if (entry) {
    a.texts = {{input_ids::kEntry, *entry}};
    a.press = input_ids::kOk;
  } else {
    a.press = input_ids::kCancel;
  }
  plat::script_push(a);
}

// Call it at most once per test: the thread is joined only in TearDown(), and assigning over a
// joinable one terminates the process.
void FtpTest::CancelAfter(int ms) {
  if (!stop_scope_) stop_scope_.emplace(stop_.get_token());
  // The captured copy shares its stop state with stop_, so the thread touches no fixture member.
  canceller_ = std::thread([source = stop_, ms]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    source.request_stop();
  });
}

}  // namespace ftptest
