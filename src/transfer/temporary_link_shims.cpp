// TEMPORARY until foundation lands (the shared input dialogs): weak stand-ins so the transfer
// area links. The real definitions override these; delete this file once main has them.
#include <string>

#include "platform/dialog.h"
#include "ui/input_dialogs.h"

#define KORVEL_SHIM __attribute__((weak))

KORVEL_SHIM std::string prompt_text;
KORVEL_SHIM std::string input_text;
KORVEL_SHIM int input_help_topic = 0;
KORVEL_SHIM int InputText(std::string*, const char*, ...) { return plat::kIdCancel; }
KORVEL_SHIM void CentreDialog(plat::Hwnd) {}
