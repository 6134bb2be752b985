// TEMPORARY until listing lands (host-type hook, capabilities), mainwindow lands
// (g_main_window), transfer lands (ListToFile) and foundation lands the input dialogs. All weak:
// the real definitions win at link time; delete each part when `git merge main` brings it.
#include "ftp/temporary_link_shims.h"

#include <cstdarg>
#include <cstdio>

#include "ftp/control_connection.h"
#include "listing/host_types.h"
#include "platform/dialog.h"
#include "session/session_profile.h"
#include "ui/input_dialogs.h"
#include "ui/main_window.h"

#define KORVEL_SHIM __attribute__((weak))

// --- listing -------------------------------------------------------------------------------
KORVEL_SHIM RemoteCapabilities g_caps;
std::vector<std::string> g_shim_detect_lines;
KORVEL_SHIM void ResetRemoteCapabilities() {
  g_caps = RemoteCapabilities{};
  g_shim_detect_lines.clear();
}
KORVEL_SHIM HostType DetectHostTypeFromGreeting(std::string_view line) {
  g_shim_detect_lines.emplace_back(line);
  return static_cast<HostType>(g_profile.host_type);
}

// --- mainwindow ----------------------------------------------------------------------------
KORVEL_SHIM plat::Hwnd g_main_window = 0;

// --- transfer ------------------------------------------------------------------------------
KORVEL_SHIM int ListToFile(Socket, std::string_view) { return 0; }

// --- foundation: input dialogs (answered only by the test scripting queue) ------------------
namespace plat::detail {
bool ScriptTake(const std::string& name, ScriptedAnswer& out);
}
KORVEL_SHIM std::string prompt_text;
KORVEL_SHIM std::string input_text;
KORVEL_SHIM int input_help_topic = 0;

namespace {
int ShimInput(const char* dialog, std::string* buffer, const char* format, va_list ap) {
  char buf[kPromptTextSize];
  std::vsnprintf(buf, sizeof buf, format, ap);
  prompt_text = buf;
  plat::ScriptedAnswer a;
  if (!plat::detail::ScriptTake(dialog, a)) return 0;  // nobody to answer: as a cancel
  if (a.press != plat::kIdOk) return 0;
  input_text = a.texts.empty() ? std::string() : a.texts.front().second.substr(0, kInputTake);
  if (buffer) *buffer = input_text;
  return 1;
}
}  // namespace

KORVEL_SHIM int InputText(std::string* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = ShimInput("DLG_INPUT", buffer, format, ap);
  va_end(ap);
  return r;
}
KORVEL_SHIM int InputPassword(std::string* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = ShimInput("DLG_INPUT_PASSWORD", buffer, format, ap);
  va_end(ap);
  return r;
}
