// TEMPORARY until platform, ftp and mainwindow land: weak stand-ins so the listing code links and
// its unit tests run. The real definitions override these; delete this file once main has them.
#include <string>
#include <string_view>
#include <vector>

#include "ftp/control_connection.h"
#include "platform/system.h"
#include "platform/window.h"
#include "ui/main_window.h"

#define KORVEL_SHIM __attribute__((weak))

// TEMPORARY until platform lands
namespace plat {
KORVEL_SHIM int list_add(Hwnd, std::string_view, long) { return -1; }
KORVEL_SHIM void list_add_many(Hwnd, std::vector<ListItem>) {}
KORVEL_SHIM void list_clear(Hwnd) {}
KORVEL_SHIM int list_count(Hwnd) { return 0; }
KORVEL_SHIM std::string list_text(Hwnd, int) { return {}; }
KORVEL_SHIM long list_value(Hwnd, int) { return 0; }
KORVEL_SHIM int list_cur_sel(Hwnd) { return -1; }
KORVEL_SHIM void list_set_cur_sel(Hwnd, int) {}
KORVEL_SHIM int list_find_exact(Hwnd, std::string_view) { return -1; }
KORVEL_SHIM void list_set_horizontal_extent(Hwnd, int) {}
KORVEL_SHIM Hwnd item(Hwnd, int) { return kNoWindow; }
KORVEL_SHIM void enable(Hwnd, bool) {}
KORVEL_SHIM FontId get_font(Hwnd) { return 0; }
KORVEL_SHIM FontMetrics font_metrics(FontId) { return {}; }
KORVEL_SHIM int text_width(FontId, std::string_view) { return 0; }
KORVEL_SHIM std::string display_text(std::string_view raw) { return std::string(raw); }
}  // namespace plat

// TEMPORARY until mainwindow lands
KORVEL_SHIM plat::Hwnd g_main_window = 0;

// TEMPORARY until ftp lands
KORVEL_SHIM int SendCommand(Socket, const char*, ...) { return 0; }
KORVEL_SHIM int SendCommandLine(Socket, std::string) { return -1; }
KORVEL_SHIM int ReadReplyLine(Socket) { return 421; }
