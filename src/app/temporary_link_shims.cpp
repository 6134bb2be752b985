// TEMPORARY until platform, ftp and mainwindow land: weak stand-ins so the foundation links and
// its unit tests run. The real definitions override these; delete this file once main has them.
#include <string>
#include <string_view>

#include "platform/window.h"
#include "session/session_profile.h"

#define KORVEL_SHIM __attribute__((weak))

// TEMPORARY until platform lands
namespace plat {
KORVEL_SHIM void set_text(Hwnd, std::string_view) {}
KORVEL_SHIM void update_now(Hwnd) {}
KORVEL_SHIM void edit_append(Hwnd, std::string_view) {}
KORVEL_SHIM void init_app(int, char**) {}
}  // namespace plat

// TEMPORARY until ftp lands
KORVEL_SHIM SessionProfile g_profile;
