#include "gui/dialogs/progress.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/resources/dlg_abort.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"

ProgressState g_progress;

namespace {

constexpr plat::Color kBarFilled = 0xC0C0C0;
constexpr plat::Color kBarEmpty = 0xFFFFFF;
constexpr plat::Color kBarTextColor = 0x000000;
constexpr plat::Color kBarFrame = 0x000000;  // both parts are framed rectangles, as drawn always
constexpr std::size_t kSizeProcCopy = 79;

bool BytesMode() { return g_program.settings.tranrate == 1; }

// SIZEPROC: a new counter text gives the bar its percentage.
void CounterTextChanged(const std::string& text) {
  if (!g_progress.bar_active || text.empty() || g_program.session().transfer.expected_size <= 0)
    return;
  std::string copy = text.substr(0, kSizeProcCopy);
  std::size_t blank = copy.find(' ');
  if (blank != std::string::npos) copy.resize(blank);
  long number = std::strtol(copy.c_str(), nullptr, 10);
  std::uint32_t pct = PercentageOf(number, g_program.session().transfer.expected_size);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u%%", pct);
  // FILLPROC: keep the percentage and its text, redraw without erasing.
  g_progress.percentage = pct;
  g_progress.bar_text = buf;
  plat::invalidate(g_progress.bar_field);
}

void PaintBar(const plat::Message& msg) {
  if (msg.canvas == nullptr) return;
  plat::Canvas& c = *msg.canvas;
  plat::Size size = c.size();
  int width = size.w / 100 * 100;
  int filled = 0;
  if (g_progress.percentage > 0)
    filled = g_progress.percentage >= 100 ? width
                                          : width / 100 * static_cast<int>(g_progress.percentage);
  // The rest first, so that the filled part's frame is the one at their common edge.
  if (g_progress.percentage < 100) {
    c.fill_rect({filled, 0, width - filled, size.h}, kBarEmpty);
    c.rect_outline({filled, 0, width - filled, size.h}, kBarFrame);
  }
  if (filled > 0) {
    c.fill_rect({0, 0, filled, size.h}, kBarFilled);
    c.rect_outline({0, 0, filled, size.h}, kBarFrame);
  }
  if (!g_progress.bar_text.empty()) {
    int tw = plat::text_width(0, g_progress.bar_text);
    int th = plat::font_metrics(0).height;
    c.text((size.w - tw) / 2, (size.h - th) / 2, g_progress.bar_text, 0, kBarTextColor);
  }
}

void InitAbortDialog(plat::Hwnd dlg) {
  if (g_progress.saved_position.y != 0) {
    plat::set_window_rect(dlg, g_progress.saved_position);
  } else {
    CentreDialog(dlg);
  }
  plat::set_item_text(dlg, dlg_abort::kStatusText, g_progress.status);
  g_program.session().transfer.expected_size = ExpectedSizeFromStatus(g_progress.status);
  g_progress.percentage = 0;
  g_progress.bar_text.clear();
  if (g_program.session().transfer.expected_size == 0 && listed_size > 0)
    g_program.session().transfer.expected_size = static_cast<std::int64_t>(listed_size);
  g_progress.text_field = plat::item(dlg, dlg_abort::kCounter);
  g_progress.bar_field = plat::item(dlg, dlg_abort::kBar);
  g_progress.bar_active = g_program.session().transfer.expected_size > 0;
}

// The window active now and its focused control, unless that is the progress dialog itself.
// Between two files of a run (`next_of_run`) no window active means the window manager has not
// yet given the focus back after the last file: the window noted before is still the one.
void NoteFocus(bool next_of_run) {
  const plat::Hwnd active = plat::active_window();
  if (active != plat::kNoWindow && (active == g_progress.dialog || active == g_progress.spare))
    return;
  if (active == plat::kNoWindow && next_of_run) return;
  g_progress.focus_window = active;
  g_progress.focus_control = active != plat::kNoWindow ? plat::focus() : plat::kNoWindow;
}

// After a click made the dialog active, the focus goes back to where it was when the dialog
// opened: a key meant for the list the user was in must not reach the dialog's Cancel button.
// Nothing happens when none of the program's windows was active then.
void GiveFocusBack() {
  const plat::Hwnd window = g_progress.focus_window;
  if (window == plat::kNoWindow || !plat::is_window(window)) return;
  plat::activate_window(window);
  const plat::Hwnd control = g_progress.focus_control;
  if (control != plat::kNoWindow && plat::is_window(control)) plat::set_focus(control);
}

void DestroySpare() {
  if (g_progress.spare == plat::kNoWindow) return;
  if (plat::is_window(g_progress.spare)) plat::destroy_window(g_progress.spare);
  g_progress.spare = plat::kNoWindow;
}

void CloseAbortDialog(plat::Hwnd dlg, bool cancel) {
  g_progress.saved_position = plat::window_rect(dlg);
  // Clicked (its Cancel, say): the focus goes back to the window that had it before.
  const bool had_focus = plat::active_window() == dlg;
  plat::enable(g_main_window, true);
  g_progress.bar_active = false;
  g_progress.percentage = 0;
  g_progress.dialog = plat::kNoWindow;
  g_progress.text_field = plat::kNoWindow;
  g_progress.bar_field = plat::kNoWindow;
  // Asked while the dialog is still shown: hiding the active window first leaves the focus to
  // the window manager, which may give it to no window of the program at all.
  if (had_focus) GiveFocusBack();
  if (!cancel && g_progress.runs > 0) {
    // The next file of the run shows it again; the main window is redrawn when the run ends.
    plat::show(dlg, false);
    DestroySpare();
    g_progress.spare = dlg;
    g_progress.direction = 0;
    return;
  }
  plat::destroy_window(dlg);
  if (cancel) {
    g_program.session().conn.aborted = 1;
    CancelCurrentOperation(g_program.session());
    // What the main window's Cancel (9033) does: whatever the window's connection runs stops.
    if (plat::is_window(g_main_window)) plat::send_command(g_main_window, ids::kCancel);
  }
  plat::invalidate(g_main_window);
  g_progress.direction = 0;
}

}  // namespace

void ResetProgress() {
  if (g_progress.dialog != plat::kNoWindow) plat::destroy_window(g_progress.dialog);
  DestroySpare();
  g_progress = {};
}

void BeginProgressRun() { ++g_progress.runs; }

void EndProgressRun() {
  if (g_progress.runs > 0) --g_progress.runs;
  if (g_progress.runs > 0 || g_progress.spare == plat::kNoWindow) return;
  DestroySpare();
  plat::invalidate(g_main_window);
}

void OpenProgress(int direction) {
  OpenProgress(direction, g_program.settings.hash != 0, g_progress.status);
}

void OpenProgress(int direction, bool dialog, const std::string& status) {
  g_progress.direction = direction;
  g_progress.in_dialog = dialog;
  if (&status != &g_progress.status) g_progress.status = status;
  if (dialog) {
    if (g_progress.status.size() > kStatusTextMax) g_progress.status.resize(kStatusTextMax);
    NoteFocus(g_progress.spare != plat::kNoWindow);
    if (g_progress.dialog != plat::kNoWindow) plat::destroy_window(g_progress.dialog);
    g_progress.dialog = plat::kNoWindow;
    if (g_progress.spare != plat::kNoWindow && plat::is_window(g_progress.spare)) {
      // The same dialog, refilled as if new: position, status text, expected size, empty bar.
      g_progress.dialog = g_progress.spare;
      g_progress.spare = plat::kNoWindow;
      InitAbortDialog(g_progress.dialog);
      plat::set_item_text(g_progress.dialog, dlg_abort::kCounter, "");
      plat::invalidate(plat::item(g_progress.dialog, dlg_abort::kBar));
      plat::show(g_progress.dialog, true);  // without taking the focus, as at its creation
      return;
    }
    g_progress.spare = plat::kNoWindow;
    g_progress.dialog = plat::create_dialog(DlgAbortTemplate(), g_main_window, AbortDlgProc);
    return;
  }
  g_progress.text_field =
      ControlAt(direction == kProgressSending ? rows::kProgressLeft : rows::kProgressRight);
}

void ShowProgress(std::uint64_t total, std::uint32_t start_tick, std::uint32_t now_tick,
                  std::int64_t expected) {
  if (g_progress.text_field == plat::kNoWindow) return;
  if (total == 0) {
    plat::set_text(g_progress.text_field, "");
    return;
  }
  if (!g_progress.in_dialog) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(total));
    plat::set_text(g_progress.text_field, buf);
    return;
  }
  if (now_tick - g_progress.last_update < kRateRedrawMs) return;
  g_progress.last_update = now_tick;
  std::string text = ProgressText(total, start_tick, now_tick, expected, BytesMode());
  plat::set_text(g_progress.text_field, text);
  CounterTextChanged(text);
}

void CloseProgress() {
  if (g_progress.dialog != plat::kNoWindow) CloseAbortDialog(g_progress.dialog, false);
}

bool AbortDlgProc(plat::Hwnd dlg, const plat::Message& msg) {
  if (AnswerControlColour(dlg, msg)) return true;
  switch (msg.type) {
    case plat::Msg::InitDialog:
      InitAbortDialog(dlg);
      return true;
    case plat::Msg::Close:
      CloseAbortDialog(dlg, false);
      return true;
    case plat::Msg::Paint:
      if (msg.id == dlg_abort::kBar && g_progress.bar_active) {
        PaintBar(msg);
        return true;
      }
      return false;
    case plat::Msg::Command:
      // Cancel ends a send as it ends a receive: the send loop stops and tells the server.
      if (msg.id == dlg_abort::kCancel || msg.id == plat::kIdOk) {
        CloseAbortDialog(dlg, msg.id == dlg_abort::kCancel);
        return true;
      }
      return false;
    default:
      return false;
  }
}
