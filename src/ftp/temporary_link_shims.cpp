// TEMPORARY until foundation lands (message log, program settings, input dialogs), listing lands
// (host types, capabilities), mainwindow lands (g_main_window) and transfer lands (ListToFile).
// Only what the FTP code needs to link and be tested; delete each part when `git merge main`
// brings the real one.
#include "ftp/temporary_link_shims.h"

#include <cstdarg>
#include <cstdio>

#include "app/settings.h"
#include "ftp/control_connection.h"
#include "log/message_log.h"
#include "platform/dialog.h"
#include "platform/ini.h"
#include "session/session_profile.h"
#include "ui/input_dialogs.h"
#include "ui/main_window.h"

// --- listing -------------------------------------------------------------------------------
RemoteCapabilities g_caps;
std::vector<std::string> g_shim_detect_lines;
void ResetRemoteCapabilities() {
  g_caps = RemoteCapabilities{};
  g_shim_detect_lines.clear();
}
HostType DetectHostTypeFromGreeting(std::string_view line) {
  g_shim_detect_lines.emplace_back(line);
  return static_cast<HostType>(g_profile.host_type);
}

// --- mainwindow ----------------------------------------------------------------------------
plat::Hwnd g_main_window = 0;

// --- transfer ------------------------------------------------------------------------------
int ListToFile(Socket, std::string_view) { return 0; }

// --- foundation: message log ---------------------------------------------------------------
MessageLog g_message_log;
void ResetMessageLog() { g_message_log = MessageLog{}; }
void LogLine(std::string_view text) {
  if (!text.empty() && text[0] == '[' && !g_settings.verbose) return;
  std::string line(text.substr(0, kLogLineChars));
  if (g_message_log.next >= kLogLines) {
    for (int i = 1; i < kLogLines; ++i) g_message_log.lines[i - 1] = g_message_log.lines[i];
    g_message_log.next = kLogLines - 1;
  }
  g_message_log.lines[g_message_log.next++] = line;
}
void LogMessage(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  LogLine(buf);
}

// --- foundation: settings ------------------------------------------------------------------
ProgramSettings g_settings;
void ResetProgramSettings() { g_settings = ProgramSettings{}; }
int ReadTwoLevelIntFor(const SessionProfile& profile, std::string_view key, int def) {
  int base = static_cast<std::int16_t>(
      plat::ini_read_int(g_settings.ini_path, kConfigSection, key, def));
  return static_cast<std::int16_t>(plat::ini_read_int(g_settings.ini_path, profile.name, key, base));
}
int ReadTwoLevelInt(std::string_view key, int def) { return ReadTwoLevelIntFor(g_profile, key, def); }
void WriteConfigText(std::string_view key, std::string_view text) {
  plat::ini_write_string(g_settings.ini_path, kConfigSection, key,
                         text.empty() ? std::nullopt : std::optional<std::string_view>(text));
}
void WriteDifferingValue(std::string_view section, std::string_view key, int value) {
  int base = static_cast<std::int16_t>(
      plat::ini_read_int(g_settings.ini_path, kConfigSection, key, 99));
  if (base == 99 || base != value)
    plat::ini_write_int(g_settings.ini_path, section, key, value);
  else
    plat::ini_write_string(g_settings.ini_path, section, key, std::nullopt);
}

// --- foundation: input dialogs --------------------------------------------------------------
namespace plat {
bool shim_take_answer(const char* dialog, ScriptedAnswer& out);
}
std::string prompt_text;
std::string input_text;
int input_help_topic = 0;

namespace {
int ShimInput(const char* dialog, std::string* buffer, const char* format, va_list ap) {
  char buf[kPromptTextSize];
  std::vsnprintf(buf, sizeof buf, format, ap);
  prompt_text = buf;
  plat::ScriptedAnswer a;
  if (!plat::shim_take_answer(dialog, a)) return 0;  // nobody to answer: as a cancel
  if (a.press != plat::kIdOk) return 0;
  input_text = a.texts.empty() ? std::string() : a.texts.front().second.substr(0, kInputTake);
  if (buffer) *buffer = input_text;
  return 1;
}
}  // namespace

int InputText(std::string* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = ShimInput("DLG_INPUT", buffer, format, ap);
  va_end(ap);
  return r;
}
int InputPassword(std::string* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = ShimInput("DLG_INPUT_PASSWORD", buffer, format, ap);
  va_end(ap);
  return r;
}
