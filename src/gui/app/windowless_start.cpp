#include "gui/app/windowless_start.h"

#include <cstdio>
#include <cstdlib>

#include "cmdline/command_line.h"
#include "cmdline/program_arguments.h"
#include "cmdline/terminal_host.h"
#include "engine/ftp/control_connection.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/app/config_loader.h"
#include "gui/app/interface_language.h"
#include "gui/app/startup.h"
#include "platform/net/files.h"
#include "platform/net/socket.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

constexpr std::size_t kCommandLineModeMin = 3;  // as the windowed start: a longer rest runs

}  // namespace

bool DisplayAvailable() {
  return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

int RunWithoutWindow(const std::vector<std::string>& words, bool asked) {
  // Nothing is read or written (a first start's settings file) when there is nothing to run.
  const StartOptions start = ParseStartOptions(words);
  if (start.rest.size() <= kCommandLineModeMin || !start.new_windows.empty()) {
    std::fprintf(stderr,
                 asked ? "%s: --no-window needs a transfer to run\n"
                       : "%s: no display to open the window on (DISPLAY is not set); give a "
                         "transfer to run, or see %s --help\n",
                 kProgramCommandName, kProgramCommandName);
    return asked ? kUsageExitStatus : 1;
  }
  static TerminalHost host;
  g_program.host = &host;
  ApplyInterfaceLanguage(kLanguageFromLocale);
  plat::disable_core_dumps();  // its memory holds passwords
  std::string socket_description;
  if (const plat::NetError rc = plat::sock_startup(socket_description);
      rc != plat::NetError::kNone) {
    host.ShowMessageBox({NetErrorText(rc), "WSAStartup"});
    return 1;
  }
  HoldLogLines();
  const std::string rest = LoadConfiguration(words);
  ApplyInterfaceLanguage(g_program.settings.language);
  ReleaseHeldLogLines({"WINSOCK.DLL: " + socket_description,
                       std::string(kClassName) + " " + kVersionText + ", " + kNoticeText});
  static_cast<void>(RunCommandLine(rest));
  CloseSessionSockets(g_program.session());
  FreeListingCache(g_program.session());
  plat::sock_cleanup();
  return g_command_line_exit_status;
}
