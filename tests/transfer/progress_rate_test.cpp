// Rates, progress texts and the expected size of a transfer.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/settings.h"
#include "platform/window.h"
#include "transfer/progress.h"
#include "ui/main_layout.h"
#include "ui/main_window.h"

namespace {

std::string RateText(std::uint64_t total, std::uint32_t ms, bool bytes) {
  Rate r = ComputeRate(total, 1000, 1000 + ms, bytes);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %s", r.value, r.unit);
  return buf;
}

TEST(Rate, Formulas) {
  EXPECT_EQ(RateText(512, 50, true), "5.00 KBps");  // 50 ms counts as 0.1 s
  EXPECT_EQ(RateText(100000, 10000, false), "97.60 Kbps");
  EXPECT_EQ(RateText(200000, 10000, false), "196.00 Kbps");
  EXPECT_EQ(RateText(1000, 10000, false), "1000.00 bps");
  EXPECT_EQ(RateText(100, 1000, true), "100.00 Bps");
  EXPECT_EQ(RateText(1024, 1000, true), "1024.00 Bps");
  EXPECT_EQ(RateText(10485760, 1000, true), "10.00 MBps");
  EXPECT_EQ(RateText(1000000000, 10000, false), "957.41 Mbps");  // (1e9/102)/10/1024
  // Under 100000 bytes, above 1024 Kbps: the Mbps form from total / 102.
  EXPECT_EQ(RateText(100000, 100, false), "9.57 Mbps");
}

TEST(Rate, WrappedTickCountsAreUnsigned) {
  Rate r = ComputeRate(1024, 0xFFFFFF00u, 0xFFFFFF00u + 1000, true);
  EXPECT_FLOAT_EQ(r.value, 1024.0f);
}

TEST(Progress, TextWithElapsedAndRemaining) {
  EXPECT_EQ(ProgressText(51200, 0, 8000, 512000, true), "51200 : 6.25 KBps : 0:08 : 1:12");
  EXPECT_EQ(ProgressText(51200, 0, 8000, 0, true), "51200 : 6.25 KBps : 0:08");
  EXPECT_EQ(ProgressText(300, 0, 400, 1000, true), "300 : 750.00 Bps");
  EXPECT_EQ(ProgressText(600000, 0, 125000, 0, true), "600000 : 4.69 KBps : 2:05");
}

TEST(Progress, ExpectedSizeFromPreliminaryReply) {
  EXPECT_EQ(ExpectedSizeFromStatus("150 Opening BINARY mode data connection for a (1234 bytes)."),
            1234);
  EXPECT_EQ(ExpectedSizeFromStatus("150 Opening data connection for x (12k)"), 12288);
  EXPECT_EQ(ExpectedSizeFromStatus("150 Opening (BINARY) connection (1234 Bytes)"), 1234);
  EXPECT_EQ(ExpectedSizeFromStatus("150 Here comes the directory listing."), 0);
  EXPECT_EQ(ExpectedSizeFromStatus("150 ok (fine)"), 0);
}

TEST(Progress, Percentage) {
  EXPECT_EQ(PercentageOf(500000, 2000000), 25u);
  EXPECT_EQ(PercentageOf(500, 1000), 50u);
  EXPECT_EQ(PercentageOf(0, 1000), 0u);
  EXPECT_EQ(PercentageOf(3000, 1000), 300u);
}

}  // namespace

namespace {

TEST(Progress, CountersInTheMainWindowWhenHashIsOff) {
  ResetProgramSettings();
  ResetProgress();
  g_settings.hash = 0;
  plat::Hwnd main = CreateMainWindow(10, 10, 640, 480);
  ASSERT_NE(main, plat::kNoWindow);
  OpenProgress(kProgressReceiving);
  EXPECT_EQ(g_progress.dialog, plat::kNoWindow);
  ShowProgress(1234, 0, 10, 0);
  EXPECT_EQ(plat::get_text(ControlAt(rows::kProgressRight)), "1234");
  ShowProgress(5678, 0, 20, 0);  // every block, no 500 ms pause
  EXPECT_EQ(plat::get_text(ControlAt(rows::kProgressRight)), "5678");
  ShowProgress(0, 0, 0, 0);
  EXPECT_EQ(plat::get_text(ControlAt(rows::kProgressRight)), "");
  OpenProgress(kProgressSending);
  ShowProgress(42, 0, 10, 0);
  EXPECT_EQ(plat::get_text(ControlAt(rows::kProgressLeft)), "42");
  plat::destroy_window(main);
  g_main_window = plat::kNoWindow;
  ResetProgress();
}

}  // namespace
