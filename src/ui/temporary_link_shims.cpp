// TEMPORARY until sessions, ftp and foundation land: weak stand-ins so the main window links and
// is usable (close it, open the log window). The real definitions override these; delete this
// file once main has them.
#include <string>

#include "ftp/control_connection.h"
#include "log/log_window.h"
#include "platform/dialog.h"
#include "ui/commands.h"
#include "ui/control_ids.h"
#include "ui/input_dialogs.h"
#include "ui/main_window.h"

#define KORVEL_SHIM __attribute__((weak))

// TEMPORARY until sessions lands
KORVEL_SHIM int modifier_held = 0;

KORVEL_SHIM bool HandleMainWindowMessage(plat::Hwnd hwnd, const plat::Message& msg) {
  switch (msg.type) {
    case plat::Msg::Close:
      CloseLogWindow();
      plat::destroy_window(hwnd);
      plat::post_quit(0);
      return true;
    case plat::Msg::Command:
      if (msg.id == ids::kLogWindow || msg.id == ids::kMenuShowLog) {
        OpenLogWindow(hwnd);
        return true;
      }
      if (msg.id == ids::kExit) {
        plat::Message close;
        close.type = plat::Msg::Close;
        return HandleMainWindowMessage(hwnd, close);
      }
      return false;
    default: return false;
  }
}

KORVEL_SHIM void UpdateButtonStates(plat::Hwnd) {}

KORVEL_SHIM bool TABPROC(plat::Hwnd, const plat::Message&) { return false; }

// TEMPORARY until ftp lands
KORVEL_SHIM ControlConnection g_conn;
KORVEL_SHIM plat::Hwnd g_timer_window = plat::kNoWindow;

// TEMPORARY until foundation lands
KORVEL_SHIM std::string input_text;
KORVEL_SHIM int InputText(std::string*, const char*, ...) { return plat::kIdCancel; }
KORVEL_SHIM std::string prompt_text;
