// Small helpers for dialog procedures: reading fields with the old buffer cuts, numbers the way
// the old dialog manager read them, radio groups and lists carrying numbers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/window.h"

// The field's text, at most max_chars characters (a buffer of max_chars + 1 bytes).
std::string FieldText(plat::Hwnd dlg, int id, std::size_t max_chars);
// Blanks around digits only; anything else, or a value above `limit`, reads as 0.
std::uint32_t ReadUnsignedField(plat::Hwnd dlg, int id, std::uint32_t limit = 65535);
// Same digits rule, but a value above `limit` reads as `limit` (no overflow); not a number: 0.
std::uint32_t ReadSaturatedField(plat::Hwnd dlg, int id, std::uint32_t limit);
void SetNumberField(plat::Hwnd dlg, int id, long value);
// 1 when the button `id` is checked, else 0 (also for the third state and a missing control).
int Checked(plat::Hwnd dlg, int id);
void SetChecked(plat::Hwnd dlg, int id, bool on);
// The wait cursor over the dialog while an FTP operation is in progress, else the arrow.
void ShowWaitCursorWhileBusy(plat::Hwnd dlg);
// Index (0-based) of the last checked button among first .. first+count-1, or -1.
int CheckedRadio(plat::Hwnd dlg, int first, int count);
void CheckRadio(plat::Hwnd dlg, int first, int count, int index);  // -1 unchecks all
// Selects the entry whose attached number equals value; false (nothing selected) when absent.
bool SelectByValue(plat::Hwnd list, long value);
// The number attached to the selected entry, or `none` when nothing is selected.
long SelectedValue(plat::Hwnd list, long none);

namespace plat {
struct DialogTemplate;
}
// F1 and F2 on any of the dialog's controls show help `help_topic`. (The mnemonics of labels and
// group frames are the platform's business.)
void HookDialogKeys(plat::Hwnd dlg, const plat::DialogTemplate& t, int help_topic);
