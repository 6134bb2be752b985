// Rates, progress texts and the expected size of a transfer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/dialogs/progress.h"
#include "gui/resources/dlg_abort.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"
#include "support/window_commands.h"

namespace {

// Checks the figures a transfer reports: rates, the progress line, the size read from a server's
// reply, and the percentage. The first tests call plain functions with made-up tick counts, so no
// clock is involved. The later ones create a main window and drive it through OpenProgress,
// ShowProgress and CloseProgress, which share the window's progress state. With hash off the count
// goes to a field of the main window, with hash on to a dialog that a ProgressRun keeps alive
// between files.
std::string RateText(std::uint64_t total, std::uint32_t ms, bool bytes) {
  Rate r = ComputeRate(total, 1000, 1000 + ms, bytes);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %s", r.value, r.unit);
  return buf;
}

TEST(Rate, Formulas) {
  EXPECT_EQ(RateText(512, 50, true), "5.00 KBps");  // 50 ms counts as 0.1 s
  // The expected bit rates take ten bits to the byte. 97.60 fits 100000 * 10 / 1024, cut to 976,
  // over 10 s; 196.00 fits 200000 / 102, cut to 1960, over 10 s.
  EXPECT_EQ(RateText(100000, 10000, false), "97.60 Kbps");
  EXPECT_EQ(RateText(200000, 10000, false), "196.00 Kbps");
  EXPECT_EQ(RateText(1000, 10000, false), "1000.00 bps");
  EXPECT_EQ(RateText(100, 1000, true), "100.00 Bps");
  // Exactly 1024 still shows in the smaller unit; the step to KBps comes above it.
  EXPECT_EQ(RateText(1024, 1000, true), "1024.00 Bps");
  EXPECT_EQ(RateText(10485760, 1000, true), "10.00 MBps");
  EXPECT_EQ(RateText(1000000000, 10000, false), "957.41 Mbps");  // (1e9/102)/10/1024
  // Under 100000 bytes, above 1024 Kbps: the Mbps form from total / 102.
  EXPECT_EQ(RateText(100000, 100, false), "9.57 Mbps");
}

TEST(Rate, WrappedTickCountsAreUnsigned) {
  // The end tick wraps round to 744, yet the unsigned difference is still 1000 ms, so 1024 bytes
  // give 1024 bytes per second.
  Rate r = ComputeRate(1024, 0xFFFFFF00u, 0xFFFFFF00u + 1000, true);
  EXPECT_FLOAT_EQ(r.value, 1024.0f);
}

TEST(Progress, TextWithElapsedAndRemaining) {
  // 51200 bytes in 8 s are 6400 per second, and the 460800 bytes left take 72 s, shown as 1:12.
  // Without an expected size the last field is left out.
  EXPECT_EQ(ProgressText(51200, 0, 8000, 512000, true), "51200 : 6.25 KBps : 0:08 : 1:12");
  EXPECT_EQ(ProgressText(51200, 0, 8000, 0, true), "51200 : 6.25 KBps : 0:08");
  // At 400 ms neither time is shown, although the size is known.
  EXPECT_EQ(ProgressText(300, 0, 400, 1000, true), "300 : 750.00 Bps");
  EXPECT_EQ(ProgressText(600000, 0, 125000, 0, true), "600000 : 4.69 KBps : 2:05");
}

TEST(Progress, ExpectedSizeFromPreliminaryReply) {
  EXPECT_EQ(ExpectedSizeFromStatus("150 Opening BINARY mode data connection for a (1234 bytes)."),
            1234);
  EXPECT_EQ(ExpectedSizeFromStatus("150 Opening data connection for x (12k)"), 12288);
  // The first parentheses hold no number, so the size must come from the later pair.
  EXPECT_EQ(ExpectedSizeFromStatus("150 Opening (BINARY) connection (1234 Bytes)"), 1234);
  EXPECT_EQ(ExpectedSizeFromStatus("150 Here comes the directory listing."), 0);
  EXPECT_EQ(ExpectedSizeFromStatus("150 ok (fine)"), 0);
  // Files over 4 GiB announce their true size; a number beyond 64 bits gives none.
  EXPECT_EQ(
      ExpectedSizeFromStatus("150 Opening BINARY mode data connection for big (5368709120 bytes)."),
      5368709120LL);
  EXPECT_EQ(ExpectedSizeFromStatus("150 x (5242880k)"), 5368709120LL);
  EXPECT_EQ(ExpectedSizeFromStatus("150 x (99999999999999999999 bytes)"), 0);
}

TEST(Progress, Percentage) {
  EXPECT_EQ(PercentageOf(500000, 2000000), 25u);
  EXPECT_EQ(PercentageOf(500, 1000), 50u);
  EXPECT_EQ(PercentageOf(0, 1000), 0u);
  // More bytes than expected give a figure above 100, not a capped one.
  EXPECT_EQ(PercentageOf(3000, 1000), 300u);
  EXPECT_EQ(PercentageOf(4294967296LL, 5368709120LL), 80u);  // 4 of 5 GiB
}

// 1 GiB of 5 GiB after 10 s: 4 GiB remain at 100 MiB/s, 40.96 s.
TEST(Progress, RemainingTimeOverFourGiB) {
  // The 4294967296 bytes left are exactly 2^32, which 32-bit arithmetic would turn into 0. At
  // 107374182.4 bytes per second they take 40 s.
  EXPECT_EQ(ProgressText(1073741824ull, 0, 10000, 5368709120LL, true),
            "1073741824 : 102.40 MBps : 0:10 : 0:40");
}

}  // namespace

namespace {

TEST(Progress, CountersInTheMainWindowWhenHashIsOff) {
  g_program.settings = ProgramSettings{};
  g_program.settings.hash = 0;
  plat::Hwnd main = CreateMainWindow(10, 10, 640, 480);
  ASSERT_NE(main, plat::kNoWindow);
  MainWindow& w = guitest::StateOf(main);
  OpenProgress(w, kProgressReceiving);
  EXPECT_EQ(w.progress.dialog, plat::kNoWindow);
  ShowProgress(w, 1234, 0, 10, 0);
  EXPECT_EQ(plat::get_text(w.Control(rows::kProgressRight)), "1234");
  ShowProgress(w, 5678, 0, 20, 0);  // every block, no 500 ms pause
  EXPECT_EQ(plat::get_text(w.Control(rows::kProgressRight)), "5678");
  // A total of 0 blanks the field instead of showing a zero.
  ShowProgress(w, 0, 0, 0, 0);
  EXPECT_EQ(plat::get_text(w.Control(rows::kProgressRight)), "");
  // The direction given here picks the field: receiving counts on the right, sending on the left.
  OpenProgress(w, kProgressSending);
  ShowProgress(w, 42, 0, 10, 0);
  EXPECT_EQ(plat::get_text(w.Control(rows::kProgressLeft)), "42");
  plat::destroy_window(main);
}

// The files of one run share one dialog: shown and refilled for each file, hidden between them,
// destroyed when the run ends; a transfer outside a run gets a dialog of its own.
TEST(Progress, OneDialogServesEveryFileOfARun) {
  g_program.settings = ProgramSettings{};
  g_program.settings.hash = 1;
  g_program.settings.tranrate = 1;
  plat::Hwnd main = CreateMainWindow(10, 10, 640, 480);
  ASSERT_NE(main, plat::kNoWindow);
  guitest::HandlingMainWindow handling(main);  // the state stays until the test ends
  MainWindow& w = handling.state();
  struct File {
    const char* status;
    std::int32_t expected;
    std::uint64_t total;
    const char* bar;
  };
  const File files[] = {
      {"150 Opening BINARY mode data connection for a (1000 bytes).", 1000, 250, "25%"},
      {"150 Opening BINARY mode data connection for b (4k).", 4096, 4096, "100%"},
      {"150 Here comes the file.", 0, 10, ""},
  };
  plat::Hwnd first = plat::kNoWindow;
  {
    ProgressRun run(w);
    // Grows by 1000 per file while the start passed below is tick - 1000, so each file appears to
    // have run for one second.
    std::uint32_t tick = 1000;
    for (const File& f : files) {
      SCOPED_TRACE(f.status);
      OpenProgress(w, kProgressReceiving, true, f.status);
      const plat::Hwnd dlg = w.progress.dialog;
      ASSERT_NE(dlg, plat::kNoWindow);
      if (first == plat::kNoWindow) first = dlg;
      EXPECT_EQ(dlg, first);
      EXPECT_TRUE(plat::is_visible(dlg));
      EXPECT_EQ(plat::get_item_text(dlg, dlg_abort::kStatusText), f.status);
      // The counter must be blank again, or the second file would open with the first one's
      // figures.
      EXPECT_EQ(plat::get_item_text(dlg, dlg_abort::kCounter), "");
      EXPECT_EQ(w.progress.expected_size, f.expected);
      ShowProgress(w, f.total, tick - 1000, tick, 0);  // the engine knows no size: the status's
      tick += 1000;
      // Compares just the start of the text, since the rate and times follow the count.
      EXPECT_EQ(plat::get_item_text(dlg, dlg_abort::kCounter).rfind(std::to_string(f.total), 0),
                0u);
      EXPECT_EQ(w.progress.bar_text, f.bar);
      CloseProgress(w);
      // Inside a run, closing clears the handle in the state but leaves the window alive and
      // hidden for the next file.
      EXPECT_EQ(w.progress.dialog, plat::kNoWindow);
      EXPECT_TRUE(plat::is_window(dlg));
      EXPECT_FALSE(plat::is_visible(dlg));
    }
  }
  // The run ended with the block above, and its dialog went with it.
  EXPECT_FALSE(plat::is_window(first));
  OpenProgress(w, kProgressReceiving, true, files[0].status);
  const plat::Hwnd single = w.progress.dialog;
  EXPECT_TRUE(plat::is_visible(single));
  CloseProgress(w);
  EXPECT_FALSE(plat::is_window(single));
  {
    // Cancel ends the dialog of a run at once, as it always did, and stops what runs on the
    // window's connection.
    guitest::BusyHold transfer(main);
    ProgressRun run(w);
    OpenProgress(w, kProgressReceiving);
    const plat::Hwnd dlg = w.progress.dialog;
    plat::send_command(dlg, dlg_abort::kCancel);
    EXPECT_FALSE(plat::is_window(dlg));
    EXPECT_EQ(w.progress.dialog, plat::kNoWindow);
    // The cancelled transfer has to let go of the connection before its flag is checked.
    EXPECT_TRUE(guitest::WaitForConnection(main, 5000));
    EXPECT_TRUE(transfer.cancelled());
  }
  plat::destroy_window(main);
}

}  // namespace
