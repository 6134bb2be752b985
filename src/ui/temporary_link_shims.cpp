// TEMPORARY until platform lands: a weak stand-in so that the settings dialogs link; the real
// definition overrides it. Delete this file once main has plat::edit_set_password.
#include "platform/window.h"

#define KORVEL_SHIM __attribute__((weak))

// TEMPORARY until platform lands
namespace plat {
KORVEL_SHIM void edit_set_password(Hwnd, bool) {}
}  // namespace plat
