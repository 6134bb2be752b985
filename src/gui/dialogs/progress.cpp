#include "gui/dialogs/progress.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/resources/dlg_abort.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"

namespace {

constexpr plat::Color kBarFilled = 0xC0C0C0;
constexpr plat::Color kBarEmpty = 0xFFFFFF;
constexpr plat::Color kBarTextColor = 0x000000;
constexpr plat::Color kBarFrame = 0x000000;  // both parts are framed rectangles, as drawn always
constexpr std::size_t kSizeProcCopy = 79;

bool BytesMode() { return g_program.settings.tranrate == 1; }

// SIZEPROC: a new counter text gives the bar its percentage.
void CounterTextChanged(MainWindow& window, const std::string& text) {
  ProgressState& progress = window.progress;
  const std::int64_t expected = progress.expected_size;
  if (!progress.bar_active || text.empty() || expected <= 0) return;
  std::string copy = text.substr(0, kSizeProcCopy);
  std::size_t blank = copy.find(' ');
  if (blank != std::string::npos) copy.resize(blank);
  long number = std::strtol(copy.c_str(), nullptr, 10);
  std::uint32_t pct = PercentageOf(number, expected);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u%%", pct);
  // FILLPROC: keep the percentage and its text, redraw without erasing.
  progress.percentage = pct;
  progress.bar_text = buf;
  plat::invalidate(progress.bar_field);
}

void PaintBar(const ProgressState& progress, const plat::Message& msg) {
  if (msg.canvas == nullptr) return;
  plat::Canvas& c = *msg.canvas;
  plat::Size size = c.size();
  int width = size.w / 100 * 100;
  int filled = 0;
  if (progress.percentage > 0)
    filled =
        progress.percentage >= 100 ? width : width / 100 * static_cast<int>(progress.percentage);
  // The rest first, so that the filled part's frame is the one at their common edge.
  if (progress.percentage < 100) {
    c.fill_rect({filled, 0, width - filled, size.h}, kBarEmpty);
    c.rect_outline({filled, 0, width - filled, size.h}, kBarFrame);
  }
  if (filled > 0) {
    c.fill_rect({0, 0, filled, size.h}, kBarFilled);
    c.rect_outline({0, 0, filled, size.h}, kBarFrame);
  }
  if (!progress.bar_text.empty()) {
    int tw = plat::text_width(0, progress.bar_text);
    int th = plat::font_metrics(0).height;
    c.text((size.w - tw) / 2, (size.h - th) / 2, progress.bar_text, 0, kBarTextColor);
  }
}

void InitAbortDialog(MainWindow& window, plat::Hwnd dlg) {
  ProgressState& progress = window.progress;
  std::int64_t& expected_size = progress.expected_size;
  if (progress.saved_position.y != 0) {
    plat::set_window_rect(dlg, progress.saved_position);
  } else {
    CentreDialog(dlg);
  }
  plat::set_item_text(dlg, dlg_abort::kStatusText, progress.status);
  // Without a size in the status, the engine's (the listing's, SIZE's) comes with the figures.
  expected_size = ExpectedSizeFromStatus(progress.status);
  progress.percentage = 0;
  progress.bar_text.clear();
  progress.text_field = plat::item(dlg, dlg_abort::kCounter);
  progress.bar_field = plat::item(dlg, dlg_abort::kBar);
  progress.bar_active = expected_size > 0;
}

// The window active now and its focused control, unless that is the progress dialog itself.
// Between two files of a run (`next_of_run`) no window active means the window manager has not
// yet given the focus back after the last file: the window noted before is still the one.
void NoteFocus(ProgressState& progress, bool next_of_run) {
  const plat::Hwnd active = plat::active_window();
  if (active != plat::kNoWindow && (active == progress.dialog || active == progress.spare)) return;
  if (active == plat::kNoWindow && next_of_run) return;
  progress.focus_window = active;
  progress.focus_control = active != plat::kNoWindow ? plat::focus() : plat::kNoWindow;
}

// After a click made the dialog active, the focus goes back to where it was when the dialog
// opened: a key meant for the list the user was in must not reach the dialog's Cancel button.
// Nothing happens when none of the program's windows was active then.
void GiveFocusBack(const ProgressState& progress) {
  const plat::Hwnd window = progress.focus_window;
  if (window == plat::kNoWindow || !plat::is_window(window)) return;
  plat::activate_window(window);
  const plat::Hwnd control = progress.focus_control;
  if (control != plat::kNoWindow && plat::is_window(control)) plat::set_focus(control);
}

void DestroySpare(ProgressState& progress) {
  if (progress.spare == plat::kNoWindow) return;
  if (plat::is_window(progress.spare)) plat::destroy_window(progress.spare);
  progress.spare = plat::kNoWindow;
}

void CloseAbortDialog(MainWindow& window, plat::Hwnd dlg, bool cancel) {
  ProgressState& progress = window.progress;
  progress.saved_position = plat::window_rect(dlg);
  // Clicked (its Cancel, say): the focus goes back to the window that had it before.
  const bool had_focus = plat::active_window() == dlg;
  plat::enable(window.hwnd(), true);
  progress.bar_active = false;
  progress.percentage = 0;
  progress.expected_size = 0;
  progress.dialog = plat::kNoWindow;
  progress.text_field = plat::kNoWindow;
  progress.bar_field = plat::kNoWindow;
  // Asked while the dialog is still shown: hiding the active window first leaves the focus to
  // the window manager, which may give it to no window of the program at all.
  if (had_focus) GiveFocusBack(progress);
  if (!cancel && progress.runs > 0) {
    // The next file of the run shows it again; the main window is redrawn when the run ends.
    plat::show(dlg, false);
    DestroySpare(progress);
    progress.spare = dlg;
    progress.direction = 0;
    return;
  }
  plat::destroy_window(dlg);
  // What the main window's Cancel (9033) does: the running transfer stops through its stop token.
  if (cancel && window.connection) window.connection->Cancel();
  plat::invalidate(window.hwnd());
  progress.direction = 0;
}

bool ProgressDialogProc(MainWindow& window, plat::Hwnd dlg, const plat::Message& msg);

// The dialog's messages come to the window it was opened for, found by its handle.
plat::DialogProc ProcFor(plat::Hwnd main) {
  return [main](plat::Hwnd dlg, const plat::Message& msg) {
    MainWindow* window = GuiWindows().Find(main);
    if (window == nullptr) return false;
    const WindowScope handling(*window);
    return ProgressDialogProc(*window, dlg, msg);
  };
}

}  // namespace

void ResetProgress(MainWindow& window) {
  ProgressState& progress = window.progress;
  if (progress.dialog != plat::kNoWindow) plat::destroy_window(progress.dialog);
  DestroySpare(progress);
  progress = {};
}

void BeginProgressRun(MainWindow& window) { ++window.progress.runs; }

void EndProgressRun(MainWindow& window) {
  ProgressState& progress = window.progress;
  if (progress.runs > 0) --progress.runs;
  if (progress.runs > 0 || progress.spare == plat::kNoWindow) return;
  DestroySpare(progress);
  plat::invalidate(window.hwnd());
}

void OpenProgress(MainWindow& window, int direction) {
  OpenProgress(window, direction, window.settings().hash != 0, window.progress.status);
}

void OpenProgress(MainWindow& window, int direction, bool dialog, const std::string& status) {
  ProgressState& progress = window.progress;
  progress.direction = direction;
  progress.in_dialog = dialog;
  if (&status != &progress.status) progress.status = status;
  if (dialog) {
    if (progress.status.size() > kStatusTextMax) progress.status.resize(kStatusTextMax);
    NoteFocus(progress, progress.spare != plat::kNoWindow);
    if (progress.dialog != plat::kNoWindow) plat::destroy_window(progress.dialog);
    progress.dialog = plat::kNoWindow;
    if (progress.spare != plat::kNoWindow && plat::is_window(progress.spare)) {
      // The same dialog, refilled as if new: position, status text, expected size, empty bar.
      progress.dialog = progress.spare;
      progress.spare = plat::kNoWindow;
      InitAbortDialog(window, progress.dialog);
      plat::set_item_text(progress.dialog, dlg_abort::kCounter, "");
      plat::invalidate(plat::item(progress.dialog, dlg_abort::kBar));
      plat::show(progress.dialog, true);  // without taking the focus, as at its creation
      return;
    }
    progress.spare = plat::kNoWindow;
    // A window already gone shows no dialog; its operation is ending.
    if (window.hwnd() == plat::kNoWindow) return;
    progress.dialog =
        plat::create_dialog(DlgAbortTemplate(), window.hwnd(), ProcFor(window.hwnd()));
    return;
  }
  progress.text_field =
      window.Control(direction == kProgressSending ? rows::kProgressLeft : rows::kProgressRight);
}

void ShowProgress(MainWindow& window, std::uint64_t total, std::uint32_t start_tick,
                  std::uint32_t now_tick, std::int64_t expected) {
  ProgressState& progress = window.progress;
  if (progress.text_field == plat::kNoWindow) return;
  if (progress.in_dialog && progress.expected_size <= 0 && expected > 0) {
    progress.expected_size = expected;
    progress.bar_active = progress.dialog != plat::kNoWindow;
  }
  if (progress.in_dialog && progress.expected_size > 0) expected = progress.expected_size;
  if (total == 0) {
    plat::set_text(progress.text_field, "");
    return;
  }
  if (!progress.in_dialog) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(total));
    plat::set_text(progress.text_field, buf);
    return;
  }
  if (now_tick - progress.last_update < kRateRedrawMs) return;
  progress.last_update = now_tick;
  std::string text = ProgressText(total, start_tick, now_tick, expected, BytesMode());
  plat::set_text(progress.text_field, text);
  CounterTextChanged(window, text);
}

void CloseProgress(MainWindow& window) {
  if (window.progress.dialog != plat::kNoWindow)
    CloseAbortDialog(window, window.progress.dialog, false);
}

bool AbortDlgProc(plat::Hwnd dlg, const plat::Message& msg) {
  for (MainWindow* window : GuiWindows().All()) {
    if (window->progress.dialog != dlg && window->progress.spare != dlg) continue;
    const WindowScope handling(*window);
    return ProgressDialogProc(*window, dlg, msg);
  }
  return false;
}

namespace {

bool ProgressDialogProc(MainWindow& window, plat::Hwnd dlg, const plat::Message& msg) {
  if (AnswerControlColour(dlg, msg)) return true;
  switch (msg.type) {
    case plat::Msg::InitDialog:
      InitAbortDialog(window, dlg);
      return true;
    case plat::Msg::Close:
      CloseAbortDialog(window, dlg, false);
      return true;
    case plat::Msg::Paint:
      if (msg.id == dlg_abort::kBar && window.progress.bar_active) {
        PaintBar(window.progress, msg);
        return true;
      }
      return false;
    case plat::Msg::Command:
      // Cancel ends a send as it ends a receive: the send loop stops and tells the server.
      if (msg.id == dlg_abort::kCancel || msg.id == plat::kIdOk) {
        CloseAbortDialog(window, dlg, msg.id == dlg_abort::kCancel);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace
