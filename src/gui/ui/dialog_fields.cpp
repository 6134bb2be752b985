/*
 * Moves values between dialog controls and the code behind them: text cut to a length, numbers
 * parsed from digits, check boxes, radio groups and lists whose entries carry numbers. Both number
 * readers share one parser and differ in what they make of a value above the limit. Nothing is
 * kept between calls; the controls themselves hold the state.
 */
#include "gui/ui/dialog_fields.h"

#include <cctype>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/net/utf8.h"
#include "platform/qt/dialog.h"

namespace {

// Digits between optional blanks; false for anything else. `value` saturates at limit + 1.
bool ParseDigits(const std::string& text, std::uint32_t limit, std::uint64_t& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // With limit 65535, "70000" becomes 65536, and a further digit gives at least 655360, which
    // drops to 65536 again. However long the input, the 64-bit value can't overflow.
    if (value > static_cast<std::uint64_t>(limit)) value = static_cast<std::uint64_t>(limit) + 1;
    ++i;
  }
  // At least one digit is required, so an empty field, blanks alone or "-5" fail here.
  if (i == start) return false;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i == text.size();
}

}  // namespace

std::string FieldText(plat::Hwnd dlg, int id, std::size_t max_chars) {
  std::string text = plat::get_item_text(dlg, id);
  // Cut on a character boundary so that a UTF-8 text never ends in half a character.
  text.resize(plat::utf8_cut(text, max_chars));
  return text;
}

std::uint32_t ReadUnsignedField(plat::Hwnd dlg, int id, std::uint32_t limit) {
  std::uint64_t v = 0;
  // With the default limit "65536" gives 0, which the caller can't tell from a typed 0.
  if (!ParseDigits(plat::get_item_text(dlg, id), limit, v) || v > limit) return 0;
  return static_cast<std::uint32_t>(v);
}

std::uint32_t ReadSaturatedField(plat::Hwnd dlg, int id, std::uint32_t limit) {
  std::uint64_t v = 0;
  if (!ParseDigits(plat::get_item_text(dlg, id), limit, v)) return 0;
  return v > limit ? limit : static_cast<std::uint32_t>(v);
}

void SetNumberField(plat::Hwnd dlg, int id, long value) {
  plat::set_item_text(dlg, id, std::to_string(value));
}

int Checked(plat::Hwnd dlg, int id) { return plat::get_check(plat::item(dlg, id)) == 1 ? 1 : 0; }

void SetChecked(plat::Hwnd dlg, int id, bool on) {
  plat::set_check(plat::item(dlg, id), on ? 1 : 0);
}

void ShowWaitCursorWhileBusy(plat::Hwnd dlg) {
  plat::set_window_cursor(
      dlg, WindowBusy(CurrentWindow()) ? plat::CursorShape::MyWait : plat::CursorShape::Arrow);
}

int CheckedRadio(plat::Hwnd dlg, int first, int count) {
  int found = -1;
  for (int i = 0; i < count; ++i) {
    // No break, so the last checked button wins.
    if (plat::get_check(plat::item(dlg, first + i)) == 1) found = i;
  }
  return found;
}

void CheckRadio(plat::Hwnd dlg, int first, int count, int index) {
  for (int i = 0; i < count; ++i) plat::set_check(plat::item(dlg, first + i), i == index ? 1 : 0);
}

bool SelectByValue(plat::Hwnd list, long value) {
  const int n = plat::list_count(list);
  for (int i = 0; i < n; ++i) {
    if (plat::list_value(list, i) == value) {
      plat::list_set_cur_sel(list, i);
      return true;
    }
  }
  // Drops the earlier selection, so that a value not in the list doesn't leave an old entry
  // looking chosen.
  plat::list_set_cur_sel(list, -1);
  return false;
}

long SelectedValue(plat::Hwnd list, long none) {
  const int sel = plat::list_cur_sel(list);
  return sel < 0 ? none : plat::list_value(list, sel);
}

void HookDialogKeys(plat::Hwnd dlg, const plat::DialogTemplate& t, int help_topic) {
  for (const plat::DialogItem& it : t.items) {
    if (it.id < 0) continue;
    plat::hook_control(plat::item(dlg, it.id), [help_topic](plat::Hwnd, const plat::Message& m) {
      // A key with a modifier, such as Shift+F1, is left to the control.
      if (m.type != plat::Msg::KeyDown || m.modifiers != 0) return false;
      if (m.param != plat::kKeyF1 && m.param != plat::kKeyF2) return false;
      ShowHelp(help_topic);
      return true;
    });
  }
}
