// TEMPORARY until platform, ftp, transfer and mainwindow land: weak stand-ins so the foundation
// links and its tests run. The real definitions override these; delete each once main has it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "ftp/control_connection.h"
#include "listing/listing_cache.h"
#include "platform/dialog.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "platform/window.h"
#include "session/session_profile.h"
#include "ui/main_window.h"

#define KORVEL_SHIM __attribute__((weak))

// TEMPORARY until platform lands
namespace plat {
KORVEL_SHIM void set_text(Hwnd, std::string_view) {}
KORVEL_SHIM void update_now(Hwnd) {}
KORVEL_SHIM void edit_append(Hwnd, std::string_view) {}
KORVEL_SHIM void show_window(Hwnd, ShowCmd) {}
KORVEL_SHIM Hwnd create_window(const WindowSpec&) { return kNoWindow; }
KORVEL_SHIM int message_box(Hwnd, std::string_view, std::string_view, unsigned) { return kIdOk; }
KORVEL_SHIM void close_help() {}
KORVEL_SHIM std::string current_dir() { return std::filesystem::current_path().string(); }
KORVEL_SHIM bool file_exists(const std::string& p) { return std::filesystem::exists(p); }
KORVEL_SHIM std::string program_path() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}
KORVEL_SHIM std::string config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg) return std::string(xdg) + "/korvel";
  return home ? std::string(home) + "/.config/korvel" : std::string();
}
KORVEL_SHIM bool play_wave_file(const std::string&) { return false; }
KORVEL_SHIM void beep(Beep) {}
}  // namespace plat

// TEMPORARY until ftp lands
namespace plat {
KORVEL_SHIM int sock_startup(std::string& description) {
  description.clear();
  return 0;
}
KORVEL_SHIM void sock_cleanup() {}
}  // namespace plat
KORVEL_SHIM int LoadProfile(SessionProfile&) { return 0; }
KORVEL_SHIM std::string WinsockErrorText(int) { return {}; }
KORVEL_SHIM Socket CloseSocket(Socket) { return kNoSocket; }
KORVEL_SHIM Socket CancelAndCloseSocket(Socket) { return kNoSocket; }
KORVEL_SHIM int SendCommand(Socket, const char*, ...) { return 0; }

// TEMPORARY until transfer lands
KORVEL_SHIM int FillCachedDirList(plat::Hwnd) { return 0; }
KORVEL_SHIM void FreeListingCache() {}

// TEMPORARY until mainwindow lands
KORVEL_SHIM plat::Hwnd g_main_window = plat::kNoWindow;
// A bare top-level window that closes through the program's closing sequence.
KORVEL_SHIM plat::Hwnd CreateMainWindow(int x, int y, int w, int h) {
  plat::WindowSpec spec;
  spec.class_name = kClassName;
  spec.title = kClassName;
  spec.x = x;
  spec.y = y;
  spec.w = w;
  spec.h = h;
  spec.proc = [](plat::Hwnd hwnd, const plat::Message& m) {
    if (m.type != plat::Msg::Close) return false;
    CloseMainWindow(hwnd);
    return true;
  };
  g_main_window = plat::create_window(spec);
  return g_main_window;
}
