// The shared input dialogs, the delete confirmation and the centring of dialogs.
#include "gui/ui/input_dialogs.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/listing/listing_cache.h"
#include "engine/text/strings.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/ui/engine_lists.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/net/utf8.h"
#include "platform/qt/dialog.h"

// Shared by all the dialogs here: the text is stored first and the dialog reads it while handling
// InitDialog, so each new prompt replaces the one before.
std::string prompt_text;
// Works in both directions: it holds the starting text when a dialog opens and the answer after
// OK. Cancel leaves the starting text in it.
std::string input_text;

namespace {

// At most `max` bytes, not ending in the middle of a UTF-8 character.
std::string Cut(std::string_view s, std::size_t max) {
  return std::string(s.substr(0, plat::utf8_cut(s, max)));
}

void FormatPrompt(const char* format, va_list args) {
  std::vector<char> buf(kPromptTextSize);
  int n = std::vsnprintf(buf.data(), buf.size(), format, args);
  // vsnprintf has already cut a long prompt to 509 bytes plus the terminator; Cut then drops a
  // UTF-8 character split by that. A formatting error gives an empty prompt.
  prompt_text = n < 0 ? std::string() : Cut(buf.data(), kPromptTextSize - 1);
}

// F1 and F2 anywhere in an input dialog open its help topic.
void HookHelpKeys(plat::Hwnd dlg, std::initializer_list<int> ids, int help_topic) {
  for (int id : ids) {
    plat::hook_control(plat::item(dlg, id), [help_topic](plat::Hwnd, const plat::Message& m) {
      // Modifiers aren't looked at, so Shift+F1 opens help as well, unlike in HookDialogKeys.
      if (m.type != plat::Msg::KeyDown) return false;
      if (m.param != plat::kKeyF1 && m.param != plat::kKeyF2) return false;
      ShowHelp(help_topic);
      return true;
    });
  }
}

// The buttons common to both procedures. `entry` is the control the answer is taken from.
bool InputCommand(plat::Hwnd dlg, const plat::Message& m, int entry, int help_topic) {
  switch (m.type) {
    case plat::Msg::Command:
      if (m.id == input_ids::kOk) {
        // The limit counts bytes: of an answer made of two-byte characters, 34 (68 bytes) are
        // kept, as a 35th would pass 69. The text is taken before the dialog ends.
        input_text = Cut(plat::get_item_text(dlg, entry), kInputTake);
        plat::end_dialog(dlg, 1);
        return true;
      }
      if (m.id == input_ids::kCancel) {
        plat::end_dialog(dlg, 0);
        return true;
      }
      if (m.id == input_ids::kHelp) {
        ShowHelp(help_topic);
        return true;
      }
      return false;
    // Closing the window counts as Cancel.
    case plat::Msg::Close:
      plat::end_dialog(dlg, 0);
      return true;
    default:
      return false;
  }
}

bool HistoryInputProc(plat::Hwnd dlg, const plat::Message& m, int help_topic) {
  if (AnswerControlColour(dlg, m)) return true;
  using namespace input_ids;
  if (m.type == plat::Msg::InitDialog) {
    plat::set_item_text(dlg, kPrompt, prompt_text);
    plat::Hwnd combo = plat::item(dlg, kHistory);
    FillCachedDirList(combo);
    CentreDialog(dlg);
    // Set after the list is filled, then selected as a whole, so that typing replaces the proposed
    // text.
    plat::set_text(combo, input_text);
    plat::edit_select_all(combo);
    plat::set_focus(combo);
    HookHelpKeys(dlg, {kHistory, kOk, kCancel, kHelp}, help_topic);
    return true;
  }
  return InputCommand(dlg, m, kHistory, help_topic);
}

int RunInput(const plat::DialogTemplate& t, std::string* buffer, plat::DialogProc proc) {
  // The field starts with at most 79 bytes of the buffer. The buffer itself changes only after OK;
  // with a null one the answer has to be fetched from input_text.
  input_text = buffer ? Cut(*buffer, kInputTextSize - 1) : std::string();
  int r = plat::run_dialog(t, CurrentWindowHandle(), std::move(proc));
  if (r == 1 && buffer) *buffer = input_text;
  return r == 1 ? 1 : 0;
}

// DLG_INPUT and DLG_INPUT_PASSWORD.
bool TextInputProc(plat::Hwnd dlg, const plat::Message& m, int help_topic) {
  if (AnswerControlColour(dlg, m)) return true;
  using namespace input_ids;
  if (m.type == plat::Msg::InitDialog) {
    CentreDialog(dlg);
    plat::set_item_text(dlg, kPrompt, prompt_text);
    plat::set_item_text(dlg, kEntry, input_text);
    plat::Hwnd entry = plat::item(dlg, kEntry);
    plat::edit_select_all(entry);
    plat::set_focus(entry);
    HookHelpKeys(dlg, {kEntry, kOk, kCancel, kHelp}, help_topic);
    return true;
  }
  return InputCommand(dlg, m, kEntry, help_topic);
}

plat::DialogProc TextInputProcFor(int help_topic) {
  // Captures the topic by value, because the procedure is called after this function has returned.
  return [help_topic](plat::Hwnd dlg, const plat::Message& m) {
    return TextInputProc(dlg, m, help_topic);
  };
}

}  // namespace

int InputText(int help_topic, std::string* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Has to come before RunInput, since the dialog picks up prompt_text as it opens.
  FormatPrompt(format, args);
  va_end(args);
  return RunInput(InputDialogTemplate(), buffer, TextInputProcFor(help_topic));
}

int InputPassword(int help_topic, std::string* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatPrompt(format, args);
  va_end(args);
  return RunInput(PasswordDialogTemplate(), buffer, TextInputProcFor(help_topic));
}

std::optional<std::string> AskInDialog(const TextRequest& request) {
  std::string answer = request.initial;
  // The prompt is passed as an argument to "%s", so a percent sign in it is shown and not read as
  // a format directive.
  int ok = request.password
               ? InputPassword(request.help_topic, &answer, "%s", request.prompt.c_str())
               : InputText(request.help_topic, &answer, "%s", request.prompt.c_str());
  // Cleared before the result is tested, so a cancelled request leaves nothing behind either. On
  // OK, RunInput has already copied the text to answer.
  input_text.clear();
  if (!ok) return std::nullopt;
  return answer;
}

namespace {
int RunHistoryInput(int help_topic, const std::string& initial) {
  input_text = Cut(initial, kInputTextSize - 1);
  int r = plat::run_dialog(HistoryInputDialogTemplate(), CurrentWindowHandle(),
                           [help_topic](plat::Hwnd dlg, const plat::Message& m) {
                             return HistoryInputProc(dlg, m, help_topic);
                           });
  return r == 1 ? 1 : 0;
}
}  // namespace

int InputWithHistory(int help_topic, const std::string& initial, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatPrompt(format, args);
  va_end(args);
  // This overload hands back only the result; after a 1 the caller takes the answer from
  // input_text.
  return RunHistoryInput(help_topic, initial);
}

int InputWithHistory(int help_topic, std::string* answer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatPrompt(format, args);
  va_end(args);
  // The pointer is dereferenced at once, so unlike the buffer of InputText it must not be null.
  const int r = RunHistoryInput(help_topic, *answer);
  if (r == 1) *answer = input_text;
  return r;
}

int ConfirmDelete(const std::string& name) {
  // Reuses the shared prompt buffer, so the prompt of an earlier input dialog is lost.
  prompt_text = Cut(res::TextWith(res::Str::kBoxDeleteFile, name), kPromptTextSize - 1);
  return plat::message_box(CurrentWindowHandle(), prompt_text,
                           res::Text(res::Str::kBoxVerifyDeletion), plat::kMbYesNoCancel);
}

void CentreDialog(plat::Hwnd dlg) {
  plat::Rect r = plat::window_rect(dlg);
  int cx, cy;
  // Over the window the dialog was opened for.
  const plat::Hwnd main = CurrentWindowHandle();
  // A minimized or hidden main window gives no useful centre, so the screen's is used instead.
  bool over_main = plat::is_window(main) && !plat::is_minimized(main) && plat::is_visible(main);
  if (over_main) {
    plat::Size c = plat::client_size(main);
    cx = c.w / 2;
    cy = c.h / 2;
    // Converts cx and cy in place, from the window's client coordinates to screen coordinates.
    plat::screen_from_client(main, cx, cy);
  } else {
    plat::Rect s = plat::screen_rect();
    cx = s.w / 2;
    cy = s.h / 2;
  }
  int x = cx - r.w / 2, y = cy - r.h / 2;
  // Only the left and top edges are held on screen: a 500 wide dialog centred on 200 would start
  // at -50 and is moved to 0. The size stays as it was.
  plat::set_window_rect(dlg, {x < 0 ? 0 : x, y < 0 ? 0 : y, r.w, r.h});
}
