// TEMPORARY until foundation lands: weak stand-ins for the shared dialogs the panes call, so the
// program links meanwhile. The real definitions override them; delete this file once main has them.
#include <cstdarg>
#include <cstdio>

#include "platform/dialog.h"
#include "ui/input_dialogs.h"
#include "ui/main_window.h"

#define KORVEL_SHIM __attribute__((weak))

KORVEL_SHIM std::string prompt_text;
KORVEL_SHIM std::string input_text;
KORVEL_SHIM int input_help_topic = 0;
KORVEL_SHIM void CentreDialog(plat::Hwnd dlg) { plat::centre_window(dlg, g_main_window); }

KORVEL_SHIM void ShowHelp(int) {}
KORVEL_SHIM void ShowAboutBox(plat::Hwnd) {}
KORVEL_SHIM int ConfirmDelete(const std::string& name) {
  return plat::message_box(g_main_window, "Are you sure you want to delete \"" + name + "\"?",
                           "Verify Deletion", plat::kMbYesNoCancel);
}
KORVEL_SHIM int InputWithHistory(const std::string& initial, const char* format, ...) {
  char buf[kPromptTextSize];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  std::string answer = initial;
  // The message is already formatted, so it passes through "%s"; given as the format itself, a
  // percent sign in it would be read as a conversion.
  return InputText(&answer, "%s", buf);  // without the drop-down of cached directories
}

namespace {

// A bare text prompt with the ids of the real "DLG_INPUT", so scripted answers work alike.
int ShimInput(const char* name, unsigned entry_style, std::string* buffer) {
  static std::string answer;
  plat::DialogTemplate t{name, "輸入", 220, 60, {}};
  t.items = {{plat::ControlKind::Static, 3010, "", 6, 6, 208, 18},
             {plat::ControlKind::Edit, 3020, "", 6, 26, 208, 12, entry_style | plat::kStyleTabStop},
             {plat::ControlKind::DefButton, 1, "確定", 110, 42, 50, 14, plat::kStyleTabStop},
             {plat::ControlKind::Button, 2, "取消", 164, 42, 50, 14, plat::kStyleTabStop}};
  // A null buffer is allowed and starts the field empty.
  const std::string initial = buffer ? *buffer : std::string();
  const int r = plat::run_dialog(t, g_main_window, [&](plat::Hwnd dlg, const plat::Message& m) {
    if (m.type == plat::Msg::InitDialog) {
      plat::set_item_text(dlg, 3010, prompt_text);
      plat::set_item_text(dlg, 3020, initial);
      return true;
    }
    // Both buttons end the dialog here; other messages are reported as not handled.
    if (m.type != plat::Msg::Command || (m.id != 1 && m.id != 2)) return false;
    answer = plat::get_item_text(dlg, 3020).substr(0, kInputTake);
    plat::end_dialog(dlg, m.id == 1 ? 1 : 0);
    return true;
  });
  // Anything but OK leaves input_text and *buffer as they were, though answer already holds the
  // typed text.
  if (r != 1) return 0;
  input_text = answer;
  if (buffer) *buffer = answer;
  return 1;
}

std::string Format(const char* format, va_list ap) {
  // Longer messages are cut to kPromptTextSize - 1 characters.
  char buf[kPromptTextSize];
  std::vsnprintf(buf, sizeof buf, format, ap);
  return buf;
}

}  // namespace

KORVEL_SHIM int InputText(std::string* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  prompt_text = Format(format, ap);
  va_end(ap);
  return ShimInput("DLG_INPUT", plat::kStyleNone, buffer);
}
KORVEL_SHIM int InputPassword(std::string* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  prompt_text = Format(format, ap);
  va_end(ap);
  return ShimInput("DLG_INPUT_PASSWORD", plat::kStylePassword, buffer);
}
