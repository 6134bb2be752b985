#include "gui/app/startup.h"

#include <cstdint>
#include <filesystem>

#include "cmdline/command_line.h"
#include "engine/ftp/control_connection.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "gui/app/config_loader.h"
#include "gui/app/interface_language.h"
#include "gui/app/sound_cues.h"
#include "gui/panes/pane_tree_transfers.h"
#include "gui/ui/commands.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/new_window.h"
#include "platform/net/ini.h"
#include "platform/net/socket.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

StartupState g_startup;

namespace {
constexpr std::size_t kLocSize = 81;
constexpr std::size_t kCommandLineModeMin = 3;  // a longer rest is a command-line transfer
constexpr int kSocketStartFailed = 1;
constexpr int kWindowCreationFailed = 2;
std::string g_socket_description;

// Decimal conversion as the old runtime did it: leading blanks, an optional sign, digits up to
// the first other character; no digits gives 0.
int DecimalField(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::int32_t n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * 10u + (s[i] - '0'));
  }
  return static_cast<std::int16_t>(negative ? -n : n);
}

void DeleteTempFile(std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  path.clear();
}
}  // namespace

void ResetStartupState() {
  g_startup = StartupState{};
  g_program.session().listing_temp_file.clear();
}

Placement ParseLocation(std::string_view loc) {
  Placement p;
  // Each field is taken only when a comma follows it (height and the splitter pair excepted);
  // reading stops at the first missing comma.
  std::size_t comma = loc.find(',');
  if (comma == loc.npos) return p;
  p.x = DecimalField(loc);
  loc.remove_prefix(comma + 1);
  if ((comma = loc.find(',')) == loc.npos) return p;
  p.y = DecimalField(loc);
  loc.remove_prefix(comma + 1);
  if ((comma = loc.find(',')) == loc.npos) return p;
  p.w = DecimalField(loc);
  loc.remove_prefix(comma + 1);
  p.h = DecimalField(loc);
  if ((comma = loc.find(',')) == loc.npos) return p;
  loc.remove_prefix(comma + 1);
  int fifth = DecimalField(loc);
  if ((comma = loc.find(',')) == loc.npos) return p;  // a lone fifth field is ignored
  loc.remove_prefix(comma + 1);
  p.split_x = fifth;
  p.split_y = DecimalField(loc);
  return p;
}

int WriteStartupBanner() {
  // What reading the settings had to say comes after the banner.
  const std::string socket_line = "WINSOCK.DLL: " + g_socket_description;
  const std::string banner = std::string(kClassName) + " " + kVersionText + ", " + kNoticeText;
  ReleaseHeldLogLines({socket_line, banner});
  LoadSoundSettings();
  return 1;
}

int StartKorvel(const std::vector<std::string>& words, plat::ShowCmd show) {
  ApplyInterfaceLanguage(kLanguageFromLocale);  // until the settings say otherwise
  // Its memory holds passwords: no core file, and no reading it from another process.
  plat::disable_core_dumps();
  const plat::NetError rc = plat::sock_startup(g_socket_description);
  if (rc != plat::NetError::kNone) {
    plat::message_box(plat::kNoWindow, NetErrorText(rc), "WSAStartup",
                      plat::kMbOk | plat::kMbIconExclamation);
    return kSocketStartFailed;
  }
  // The banner stays the second line: notices about the settings file wait for it.
  HoldLogLines();
  std::vector<std::string> new_windows;
  g_startup.rest = LoadConfiguration(words, &new_windows);
  ApplyInterfaceLanguage(g_program.settings.language);

  g_startup.placement = ParseLocation(g_program.store.ReadConfigText("LOC", "", kLocSize));
  const Placement& p = g_startup.placement;
  g_startup.start_w = p.w;
  g_startup.start_h = p.h;
  g_startup.start_split_x = p.split_x;
  g_startup.start_split_y = p.split_y;

  plat::Hwnd hwnd = CreateMainWindow(p.x, p.y, p.w, p.h);
  MainWindow* window = GuiWindows().Find(hwnd);
  if (window == nullptr) {
    ReleaseHeldLogLines();
    plat::message_box(plat::kNoWindow, res::Text(res::Str::kBoxWindowCreationFailed), "",
                      plat::kMbOk | plat::kMbIconExclamation);
    plat::sock_cleanup();
    return kWindowCreationFailed;
  }
  // The banner and the held lines are the first window's.
  const WindowScope starting(*window);
  g_startup.command_line_mode = g_startup.rest.size() > kCommandLineModeMin;
  if (g_startup.command_line_mode || show == plat::ShowCmd::Minimized) {
    plat::show_window(hwnd, plat::ShowCmd::Minimized);
    WriteStartupBanner();
  } else {
    WriteStartupBanner();
    bool maximize = g_program.store.ReadConfigInt("MAXIMIZE", 0) == 1;
    plat::show_window(hwnd, maximize ? plat::ShowCmd::Maximized : plat::ShowCmd::Normal);
  }
  g_startup.startup_dir = plat::current_dir();

  if (g_startup.command_line_mode) {
    plat::post_command(hwnd, ids::kCommandLineTransfer, 0, g_startup.rest);
  } else if (g_program.settings.autostart != 0) {
    plat::post_command(hwnd, ids::kConnect);
  }
  // One more window for each "-n", with its profile (the start profile when none was named).
  for (std::size_t i = 0; i < new_windows.size(); ++i) {
    const std::string& name = new_windows[i].empty() ? g_program.profile.name : new_windows[i];
    static_cast<void>(OpenNewMainWindow(name, NewWindowPlacement(hwnd, static_cast<int>(i) + 1)));
  }
  return 0;
}

namespace {

// The rest of the closing sequence, once the window's connection has let go.
void FinishClosingMainWindow(plat::Hwnd hwnd) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return;  // closed already
  MainWindow& window = *found;
  const WindowScope closing(window);  // the state outlives its window until this returns
  const std::string profile = window.profile().name;
  plat::destroy_window(hwnd);
  // Written even when empty, so the next start selects no profile rather than an old one; of
  // several windows, the one closed last decides.
  g_program.store.WriteText(kConfigSection, "SESSION", std::string_view(profile));
  DeleteTempFile(window.session().listing_temp_file);
  DeleteTempFile(window.view_temp_file);
  if (!GuiWindows().All().empty()) {
    RefreshWindowTitles();  // the others go on
    return;
  }
  plat::close_help();
  plat::post_quit(0);
}

}  // namespace

void CloseMainWindow(plat::Hwnd hwnd) {
  if (GuiWindows().Find(hwnd) == nullptr) return;
  // The queue's own sessions log off first when it works for this window (or this is the last).
  if (PaneQueueMainWindow() == hwnd || GuiWindows().All().size() == 1) ClosePaneQueue();
  // The connection says QUIT; while an operation runs it is stopped instead and its sockets go
  // at once. The window goes once the connection has let go.
  CloseWindowConnectionThen(hwnd, [hwnd] { FinishClosingMainWindow(hwnd); });
}

int RunKorvel() {
  int code = plat::run_message_loop();
  ClosePaneQueue();  // a queue closed from inside one of its waits ends here
  CloseSessionSockets(g_program.session());
  plat::sock_cleanup();
  FreeListingCache(g_program.session());
  DeleteListFonts();
  DestroyFtpMenu();
  // A command-line transfer that failed ends the process with 1, so a calling script can tell.
  return code != 0 ? code : g_command_line_exit_status;
}
