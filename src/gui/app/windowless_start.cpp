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
#include "platform/net/display_probe.h"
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
  // A platform chosen by name is the user's choice (offscreen, vnc, ...): the toolkit decides.
  if (IsSet("QT_QPA_PLATFORM")) return true;
  if (IsSet("WAYLAND_DISPLAY")) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (plat::wayland_display_reachable(std::getenv("WAYLAND_DISPLAY"),
                                        runtime != nullptr ? runtime : ""))
      return true;
  }
  // A DISPLAY left behind (an ssh session's forwarding gone, a stopped X server) is no display.
  return IsSet("DISPLAY") && plat::x11_display_reachable(std::getenv("DISPLAY"));
}

int RunWithoutWindow(const std::vector<std::string>& words, bool asked) {
  // Nothing is read or written (a first start's settings file) when there is nothing to run.
  const StartOptions start = ParseStartOptions(words);
  if (start.rest.size() <= kCommandLineModeMin || !start.new_windows.empty()) {
    const char* display = std::getenv("DISPLAY");
    const std::string why = IsSet("DISPLAY")
                                ? std::string("the display ") + display + " does not answer"
                                : std::string("DISPLAY is not set");
    if (asked) {
      std::fprintf(stderr, "%s: --no-window needs a transfer to run\n", kProgramCommandName);
    } else {
      std::fprintf(stderr,
                   "%s: no display to open the window on (%s); give a transfer to run, or see "
                   "%s --help\n",
                   kProgramCommandName, why.c_str(), kProgramCommandName);
    }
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
