// Status-line repaints: an opaque label repaints only itself, and a burst of immediate repaints
// is held to one per interval.
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/system.h"
#include "platform/qt/window.h"

namespace {

// A window that counts its own paints: they show when a child's repaint reached the window.
struct PaintCounter {
  int paints = 0;
  plat::Hwnd window = plat::kNoWindow;
  plat::Hwnd label = plat::kNoWindow;
  explicit PaintCounter(unsigned label_style) {
    plat::WindowSpec desc;
    desc.w = 400;
    desc.h = 120;
    desc.proc = [this](plat::Hwnd, const plat::Message& m) {
      if (m.type == plat::Msg::Paint) ++paints;
      return false;
    };
    window = plat::create_window(desc);
    label = plat::create_control(window, {plat::ControlKind::Static, -1, "",
                                          label_style | plat::kStyleNoPrefix, 10, 90, 380, 16});
    plat::show_window(window, plat::ShowCmd::Normal);
    plat::pump_events();
    paints = 0;
  }
  ~PaintCounter() { plat::destroy_window(window); }
};

TEST(StatusRepaint, AnOpaqueLabelRepaintsWithoutTheWindowBehindIt) {
  struct Case {
    unsigned style;
    bool window_painted;
  };
  for (const Case& c : {Case{plat::kStyleNone, true}, Case{plat::kStyleOpaque, false}}) {
    SCOPED_TRACE(c.style);
    PaintCounter w(c.style);
    plat::set_text(w.label, "226 Transfer complete.");
    plat::update_now(w.label);
    EXPECT_EQ(w.paints > 0, c.window_painted);
    EXPECT_EQ(plat::get_text(w.label), "226 Transfer complete.");
  }
}

TEST(StatusRepaint, ABurstRepaintsAtOnceOncePerInterval) {
  // A transparent label, so that each of its repaints shows as a paint of the window.
  PaintCounter w(plat::kStyleNone);
  constexpr int kLines = 200;
  const std::uint32_t start = plat::tick_ms();
  for (int i = 0; i < kLines; ++i) {
    plat::set_text(w.label, "line " + std::to_string(i));
    plat::update_now_coalesced(w.label);
  }
  const std::uint32_t elapsed = plat::tick_ms() - start;
  const int immediate = w.paints;
  EXPECT_GE(immediate, 1);  // the first line of a burst is drawn at once
  EXPECT_LE(immediate, static_cast<int>(elapsed / plat::kRepaintCoalesceMs) + 2);
  EXPECT_LT(immediate, kLines);
  plat::pump_events();
  EXPECT_EQ(plat::get_text(w.label), "line " + std::to_string(kLines - 1));
}

}  // namespace
