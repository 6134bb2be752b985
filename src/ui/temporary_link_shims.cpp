// TEMPORARY until sessions lands: the dispatcher's entry points, just enough for the main window
// to be usable (close it, open the log window).
#include "log/log_window.h"
#include "ui/commands.h"
#include "ui/control_ids.h"
#include "ui/main_window.h"

int modifier_held = 0;

bool HandleMainWindowMessage(plat::Hwnd hwnd, const plat::Message& msg) {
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

void UpdateButtonStates(plat::Hwnd) {}

bool TABPROC(plat::Hwnd, const plat::Message&) { return false; }
