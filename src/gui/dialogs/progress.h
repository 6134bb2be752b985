// Transfer progress: the modeless DLG_ABORT dialog (or the main window's counter fields when
// "HASH" is off), Cancel, and the rate of the summary line.
#pragma once

#include <cstdint>
#include <string>

#include "engine/host.h"
#include "engine/transfer/transfer_rate.h"
#include "platform/qt/window.h"

constexpr std::uint32_t kRateRedrawMs = 500;

struct ProgressState {
  plat::Hwnd dialog = plat::kNoWindow;
  plat::Hwnd text_field = plat::kNoWindow;  // item 104 or a main window counter
  plat::Hwnd bar_field = plat::kNoWindow;   // item 116
  bool bar_active = false;                  // the SIZEPROC / FILLPROC behaviour is on
  // The size the bar measures against: the one the status names, else the engine's (the
  // listing's, SIZE's); 0 unknown.
  std::int64_t expected_size = 0;
  std::uint32_t percentage = 0;
  std::string bar_text;
  std::uint32_t last_update = 0;
  plat::Rect saved_position;  // empty (y 0) until the dialog first closes
  int direction = 0;          // 1 sending, 2 receiving, 0 after the dialog closed
  bool in_dialog = false;     // the open progress is the dialog's, not a counter field's
  std::string status;         // the dialog's status line, at most 510 characters
  // Inside a run of transfers the closed dialog is kept hidden here and shown again, refilled,
  // for the next file, instead of being built again from its template.
  plat::Hwnd spare = plat::kNoWindow;
  int runs = 0;  // open ProgressRun scopes
  // The window that had the keyboard focus when the dialog opened (which shows without taking
  // it), and its control: they have it again when the dialog closes after a click made it active.
  plat::Hwnd focus_window = plat::kNoWindow;
  plat::Hwnd focus_control = plat::kNoWindow;
};

class MainWindow;

// Each main window has its own (MainWindow::progress). Destroys its dialogs and starts afresh.
void ResetProgress(MainWindow& window);

// The window's progress dialog (dialog true) with `status` (the server's preliminary reply; it
// may name the size expected; the size the engine expects stands in when it does not), or the
// window's counter field of the direction.
void OpenProgress(MainWindow& window, int direction, bool dialog, const std::string& status);
// The dialog when "HASH" is on, with the last status.
void OpenProgress(MainWindow& window, int direction);
// `expected`: the size the engine expects (0 unknown); the dialog's own, from its status, wins.
void ShowProgress(MainWindow& window, std::uint64_t total, std::uint32_t start_tick,
                  std::uint32_t now_tick, std::int64_t expected);
void CloseProgress(MainWindow& window);
// The procedure of a window's progress dialog `dlg`.
bool AbortDlgProc(plat::Hwnd dlg, const plat::Message& msg);

// A run of transfers (the files of one selection): the progress dialog is made once for all of
// them and destroyed when the run ends.
void BeginProgressRun(MainWindow& window);
void EndProgressRun(MainWindow& window);
struct ProgressRun {
  explicit ProgressRun(MainWindow& window) : window_(window) { BeginProgressRun(window_); }
  ~ProgressRun() { EndProgressRun(window_); }
  ProgressRun(const ProgressRun&) = delete;
  ProgressRun& operator=(const ProgressRun&) = delete;

 private:
  MainWindow& window_;
};
