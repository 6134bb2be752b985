// TEMPORARY until foundation lands the input dialogs: prompts answered only by the test
// scripting queue (no answer queued = cancelled). Weak: the real definitions win at link time;
// delete this file when `git merge main` brings them.
#include <cstdarg>
#include <cstdio>

#include "platform/dialog.h"
#include "ui/input_dialogs.h"

#define KORVEL_SHIM __attribute__((weak))

namespace plat::detail {
bool ScriptTake(const std::string& name, ScriptedAnswer& out, bool exact_only);
void ScriptSeen(std::string entry);
}
// prompt_text, input_text and input_help_topic: the transfer area's stand-ins hold them for
// now (a second weak definition of an object would be destroyed twice at exit).

namespace {
int ShimInput(const char* dialog, std::string* buffer, const char* format, va_list ap) {
  char buf[kPromptTextSize];
  std::vsnprintf(buf, sizeof buf, format, ap);
  prompt_text = buf;
  plat::ScriptedAnswer a;
  plat::detail::ScriptSeen(dialog);
  if (!plat::detail::ScriptTake(dialog, a, false)) return 0;  // nobody to answer: as a cancel
  if (a.press != plat::kIdOk) return 0;
  input_text = a.texts.empty() ? std::string() : a.texts.front().second.substr(0, kInputTake);
  if (buffer) *buffer = input_text;
  return 1;
}
}  // namespace

KORVEL_SHIM int InputText(std::string* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = ShimInput("DLG_INPUT", buffer, format, ap);
  va_end(ap);
  return r;
}
KORVEL_SHIM int InputPassword(std::string* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = ShimInput("DLG_INPUT_PASSWORD", buffer, format, ap);
  va_end(ap);
  return r;
}
