// The main window's layout arithmetic, without any window: exact placements for a 640 x 400
// client area with base units 8 x 16 in both arrangements, small windows, extreme splits, the
// size-change reset rule, splitter zones, the status frame and the 3-D frame segments.
#include "gui/ui/main_layout.h"

#include <gtest/gtest.h>

#include <set>

#include "gui/ui/control_ids.h"

namespace {

// Leaves split_x and split_y unset, so the tests that use this input as it stands get the default
// dividers, 264 and 166. Layout 0 puts the panes side by side and 1 stacks them; bontop 1 moves
// the row of main buttons to the top.
LayoutInput Input640(int layout = 0, int bontop = 0) {
  LayoutInput in;
  in.client_w = 640;
  in.client_h = 400;
  in.bx = 8;
  in.by = 16;
  in.layout = layout;
  in.bontop = bontop;
  return in;
}

void ExpectRect(const plat::Rect& r, int x, int y, int w, int h, const char* what) {
  EXPECT_EQ(r.x, x) << what;
  EXPECT_EQ(r.y, y) << what;
  EXPECT_EQ(r.w, w) << what;
  EXPECT_EQ(r.h, h) << what;
}

// t is both a flag and a distance. Any non-zero value turns bontop on, and the same value is then
// added to each expected y, so a caller must pass 0 or the exact shift of 24. Heights stay as they
// are, because the freed bottom row makes up for the shift.
void ExpectSideBySide640(int t) {
  const LayoutResult r = ComputeMainLayout(Input640(0, t ? 1 : 0));
  // The default divider is 33 horizontal units: 33 * 8 = 264. The x positions on both sides are
  // measured from it, or from the client edges.
  EXPECT_EQ(r.split_x, 264);
  EXPECT_EQ(r.split_y, 166 + t);
  const auto& p = r.place;
  // The width runs from the margin at 14 to 104 pixels left of the divider: 264 - 104 - 14 = 146.
  // The height stops 4 pixels above the horizontal divider: 166 - 62 - 4 = 100.
  ExpectRect(p[rows::kLocalDirs], 14, 62 + t, 146, 100, "local dirs");
  ExpectRect(p[rows::kLocalFiles], 14, 166 + t, 146, 142, "local files");
  ExpectRect(p[rows::kRemoteDirs], 272, 62 + t, 294, 100, "remote dirs");
  ExpectRect(p[rows::kRemoteFiles], 272, 166 + t, 294, 142, "remote files");
  // Ten slots of 24 pixels with 6 extra pixels after the third (110 + 24 + 6 = 140). The last one
  // ends at 284 + 24 = 308, level with the bottom of the file lists.
  const int slot_y[10] = {62, 86, 110, 140, 164, 188, 212, 236, 260, 284};
  for (int j = 0; j < 10; ++j) {
    ExpectRect(p[rows::kLocalColumn + j], 168, slot_y[j] + t, 54, 24, "local column");
    ExpectRect(p[rows::kRemoteColumn + j], 574, slot_y[j] + t, 54, 24, "remote column");
  }
  // The arrows share rows with the column buttons: send is level with slot 6 (212), receive with
  // slot 4 (164). Both stand between the local column, which ends at 222, and the divider at 264.
  ExpectRect(p[rows::kSendArrow], 232, 212 + t, 28, 24, "-->");
  ExpectRect(p[rows::kRecvArrow], 232, 164 + t, 28, 24, "<--");
  ExpectRect(p[rows::kModeAscii], 170, 316 + t, 78, 20, "ASCII");
  ExpectRect(p[rows::kModeBinary], 270, 316 + t, 78, 20, "Binary");
  ExpectRect(p[rows::kModeAuto], 370, 316 + t, 78, 20, "Auto");
  ExpectRect(p[rows::kStatusUpper], 20, 340 + t, 586, 16, "status 1");
  ExpectRect(p[rows::kStatusLower], 20, 356 + t, 586, 16, "status 2");
  // As tall as the two 16-pixel status lines together, and 2 pixels to the right of their end at
  // 20 + 586 = 606.
  ExpectRect(p[rows::kStatusScroll], 608, 340 + t, 20, 32, "scroll bar");
  ExpectRect(p[rows::kLocalPath], 14, 28 + t, 202, 16, "local path");
  ExpectRect(p[rows::kRemotePath], 272, 28 + t, 352, 16, "remote path");
  for (int k = 0; k < 7; ++k) {
    // Seven equal buttons share the client width: 640 / 7 gives 91, and half of the 3 pixels left
    // over is the starting x of 1.
    ExpectRect(p[rows::kFirstMainButton + k], 1 + 91 * k, t ? 1 : 378, 91, 20, "main button");
  }
  EXPECT_EQ(r.local_caption.x, 14);
  EXPECT_EQ(r.local_caption.y, 4 + t);
  EXPECT_EQ(r.remote_caption.x, 272);
  EXPECT_EQ(r.remote_caption.y, 4 + t);
  // Asserted rather than expected, since the frame coordinates below are worth checking only when
  // this arrangement has group frames. The stacked one has none.
  ASSERT_TRUE(r.has_group_frames);
  EXPECT_EQ(r.local_group.left, 6);
  // The frames are given by their edges, not by width and height. Each top line lies 8 pixels
  // below the top of its caption, and the bottom lies 4 pixels below the lists' end at 308.
  EXPECT_EQ(r.local_group.top, 12 + t);
  EXPECT_EQ(r.local_group.right, 226);
  EXPECT_EQ(r.local_group.bottom, 312 + t);
  EXPECT_EQ(r.remote_group.left, 264);
  EXPECT_EQ(r.remote_group.top, 12 + t);
  EXPECT_EQ(r.remote_group.right, 632);
  EXPECT_EQ(r.remote_group.bottom, 312 + t);
  EXPECT_STREQ(r.send_text, "-->");
  EXPECT_STREQ(r.recv_text, "<--");
}

TEST(MainLayout, SideBySide640x400) { ExpectSideBySide640(0); }

TEST(MainLayout, SideBySide640x400ButtonsOnTop) { ExpectSideBySide640(24); }

// The remote pane repeats the local one 166 pixels lower: 32 becomes 198, 148 becomes 314. The
// horizontal positions are the same in both.
TEST(MainLayout, Stacked640x400) {
  const LayoutResult r = ComputeMainLayout(Input640(1));
  const auto& p = r.place;
  ExpectRect(p[rows::kLocalDirs], 14, 32, 160, 112, "local dirs");
  ExpectRect(p[rows::kLocalFiles], 182, 32, 448, 112, "local files");
  ExpectRect(p[rows::kRemoteDirs], 14, 198, 160, 112, "remote dirs");
  ExpectRect(p[rows::kRemoteFiles], 182, 198, 448, 112, "remote files");
  // One row of buttons under each pane, slot 4 taken by the arrow button.
  const int k_of_slot[10] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10};
  for (int j = 0; j < 10; ++j) {
    // Buttons are 55 wide from x 14, so skipping slot 4 leaves 14 + 4 * 55 = 234 free, which is
    // where the arrow button is expected below.
    ExpectRect(p[rows::kLocalColumn + j], 14 + 55 * k_of_slot[j], 148, 55, 20, "local row");
    ExpectRect(p[rows::kRemoteColumn + j], 14 + 55 * k_of_slot[j], 314, 55, 20, "remote row");
  }
  ExpectRect(p[rows::kSendArrow], 234, 148, 55, 20, "send");
  ExpectRect(p[rows::kRecvArrow], 234, 314, 55, 20, "receive");
  EXPECT_STREQ(r.send_text, "送出");
  // The trailing spaces are part of the label, and the string comparison fails without them.
  EXPECT_STREQ(r.recv_text, "接收   ");
  // With a client height of 400, y 410 keeps this box out of view, while ASCII and Binary stay
  // visible at 338 and 354.
  ExpectRect(p[rows::kModeAuto], 560, 410, 66, 16, "Auto below the client area");
  ExpectRect(p[rows::kLocalPath], 120, 4, 436, 16, "local path");
  ExpectRect(p[rows::kRemotePath], 120, 170, 436, 16, "remote path");
  ExpectRect(p[rows::kProgressLeft], 560, 4, 76, 16, "progress local");
  ExpectRect(p[rows::kProgressRight], 560, 170, 76, 16, "progress remote");
  ExpectRect(p[rows::kStatusUpper], 20, 340, 506, 16, "status 1");
  ExpectRect(p[rows::kStatusScroll], 528, 340, 20, 32, "scroll bar");
  ExpectRect(p[rows::kModeAscii], 560, 338, 66, 16, "ASCII");
  ExpectRect(p[rows::kModeBinary], 560, 354, 66, 16, "Binary");
  ExpectRect(p[rows::kFirstMainButton], 1, 378, 91, 20, "connect");
  EXPECT_FALSE(r.has_group_frames);
  EXPECT_EQ(r.local_caption.x, 14);
  EXPECT_EQ(r.local_caption.y, 12);
  EXPECT_EQ(r.remote_caption.y, 178);
}

TEST(MainLayout, StackedButtonsOnTopMovesEverythingDown) {
  const LayoutResult r = ComputeMainLayout(Input640(1, 1));
  ExpectRect(r.place[rows::kLocalDirs], 14, 56, 160, 112, "local dirs");
  ExpectRect(r.place[rows::kRemoteFiles], 182, 222, 448, 112, "remote files");
  ExpectRect(r.place[rows::kFirstMainButton + 6], 547, 1, 91, 20, "exit");
}

// Sizes below 200 x 100 are raised to that before the units are worked out: 4 * 200 / 240 gives 3
// and 8 * 100 / 200 gives 4.
TEST(MainLayout, SmallWindowUsesMinimumSizeAndReducedUnits) {
  LayoutInput in = Input640();
  in.client_w = 150;
  in.client_h = 90;
  const LayoutResult r = ComputeMainLayout(in);
  EXPECT_EQ(r.bx, 3);
  EXPECT_EQ(r.by, 4);
  // Laid out as 200 x 100: the main buttons span 200 pixels, beyond the 150-pixel client.
  const plat::Rect& exit = r.place[rows::kFirstMainButton + 6];
  // 200 / 7 gives 28 per button, and half of the 4 spare pixels goes in front: 2 + 6 * 28 = 170.
  ExpectRect(exit, 170, 95, 28, 5, "exit");
  EXPECT_EQ(r.split_x, 33 * 3);
}

TEST(MainLayout, UnitsShrinkOnlyInTheShortDimension) {
  LayoutInput in = Input640();
  in.client_h = 399;  // 25 x 16 = 400 > 399: BY shrinks, BX stays
  LayoutResult r = ComputeMainLayout(in);
  EXPECT_EQ(r.bx, 8);
  // Integer division rounds down, so one missing pixel of height takes a whole unit off: 3192 /
  // 200 gives 15, not 16. Width behaves alike below, where 1916 / 240 gives 7.
  EXPECT_EQ(r.by, (8 * 399) / 200);
  in.client_h = 400;
  in.client_w = 479;  // 60 x 8 = 480 > 479
  r = ComputeMainLayout(in);
  EXPECT_EQ(r.bx, (4 * 479) / 240);
  EXPECT_EQ(r.by, 16);
}

// A positive split is held between the top and bottom of the list area, 62 to 308, or 86 to 332
// with the buttons on top. Zero and negative values are not clamped to the top but mean the
// default, 166 or 190.
TEST(MainLayout, SplitYIsClampedToTheListArea) {
  struct Case {
    int split_y, bontop, expected;
  };
  const Case cases[] = {
      {10, 0, 62},    {61, 0, 62}, {62, 0, 62},   {200, 0, 200}, {308, 0, 308}, {309, 0, 308},
      {5000, 0, 308}, {10, 1, 86}, {400, 1, 332}, {-7, 0, 166},  {0, 1, 190},
  };
  for (const Case& c : cases) {
    LayoutInput in = Input640(0, c.bontop);
    in.split_y = c.split_y;
    EXPECT_EQ(ComputeMainLayout(in).split_y, c.expected) << c.split_y << " bontop " << c.bontop;
  }
}

// 700 lies beyond the client width of 640, and the divider then goes to 1 instead of the nearest
// edge. The local widths turn negative (1 - 104 - 14 = -117), so code that uses these rectangles
// has to cope with that.
TEST(MainLayout, SplitXPastTheRightEdgeCollapsesTheLocalPane) {
  LayoutInput in = Input640();
  in.split_x = 700;
  const LayoutResult r = ComputeMainLayout(in);
  EXPECT_EQ(r.split_x, 1);
  EXPECT_LT(r.place[rows::kLocalDirs].w, 0);
  EXPECT_LT(r.place[rows::kLocalFiles].w, 0);
  EXPECT_LT(r.place[rows::kLocalPath].w, 0);
  EXPECT_LT(r.place[rows::kLocalColumn].x + r.place[rows::kLocalColumn].w, 0);
  EXPECT_EQ(r.place[rows::kRemoteDirs].x, 1 + 8);
  EXPECT_EQ(r.place[rows::kRemoteDirs].w, 640 - 66 - 1 - 16);
}

TEST(MainLayout, NegativeSplitXGivesTheDefault) {
  LayoutInput in = Input640();
  in.split_x = -40;
  EXPECT_EQ(ComputeMainLayout(in).split_x, 264);
}

// With explicit splits inside the limits both are used unchanged. The remote files get 640 - 66 -
// 300 - 16 = 258 pixels of width and 400 - 92 - 200 = 108 of height, so they still end at 308.
TEST(MainLayout, MovingTheDividerMovesBothPanes) {
  LayoutInput in = Input640();
  in.split_x = 300;
  in.split_y = 200;
  const LayoutResult r = ComputeMainLayout(in);
  ExpectRect(r.place[rows::kLocalDirs], 14, 62, 300 - 104 - 14, 200 - 62 - 4, "local dirs");
  ExpectRect(r.place[rows::kRemoteFiles], 308, 200, 640 - 66 - 300 - 16, 400 - 92 - 200,
             "remote files");
  EXPECT_EQ(r.place[rows::kLocalColumn].x, 300 - 96);
}

// The frame surrounds both status lines and the scroll bar, 5 pixels out at the sides (20 - 5, 628
// + 5) and 2 above and below (340 - 2, 372 + 2). A point on the border itself counts as outside.
TEST(MainLayout, StatusFrameAndStrictInside) {
  const LayoutResult r = ComputeMainLayout(Input640());
  const FrameRect f = StatusFrameFor(r);
  EXPECT_EQ(f.left, 15);
  EXPECT_EQ(f.top, 338);
  EXPECT_EQ(f.right, 633);
  EXPECT_EQ(f.bottom, 374);
  EXPECT_TRUE(f.strictly_contains(16, 339));
  EXPECT_TRUE(f.strictly_contains(300, 360));
  EXPECT_TRUE(f.strictly_contains(632, 373));
  EXPECT_FALSE(f.strictly_contains(15, 360));   // left border
  EXPECT_FALSE(f.strictly_contains(633, 360));  // right border
  EXPECT_FALSE(f.strictly_contains(300, 338));  // top border
  EXPECT_FALSE(f.strictly_contains(300, 374));  // bottom border
  EXPECT_FALSE(f.strictly_contains(300, 200));
}

// Both zones include their end points and differ in reach: around the divider at 264 the vertical
// one covers 260 to 265, around 166 the horizontal one covers 162 to 170.
TEST(MainLayout, SplitterZones) {
  struct Case {
    int x, y;
    SplitZone zone;
  };
  const Case cases[] = {
      {259, 50, SplitZone::None},        {260, 50, SplitZone::Vertical},
      {265, 50, SplitZone::Vertical},    {266, 50, SplitZone::None},
      {100, 161, SplitZone::None},       {100, 162, SplitZone::Horizontal},
      {100, 170, SplitZone::Horizontal}, {100, 171, SplitZone::None},
      {262, 166, SplitZone::Vertical},  // the vertical zone is tested first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitZoneAt(264, 166, c.x, c.y), c.zone) << c.x << "," << c.y;
  }
}

// Each axis is judged separately against the last size and the start-up values. A reset writes 0,
// which ComputeMainLayout takes as a request for the default split, as the clamp test shows for
// split_y.
TEST(MainLayout, ResetSplitRuleOnlyAfterConnect) {
  MainLayoutState s;
  s.startup_w = 500;
  s.startup_h = 440;
  s.startup_split_x = 200;
  s.startup_split_y = 150;
  s.last_w = 640;
  s.last_h = 400;
  s.split_x = 210;
  s.split_y = 170;
  ApplyResetSplitRule(s, 700, 450);
  EXPECT_EQ(s.split_x, 210) << "no reset before the connect command";
  EXPECT_EQ(s.split_y, 170);

  s.reset_split_on_resize = true;
  ApplyResetSplitRule(s, 640, 450);  // only the height changed
  EXPECT_EQ(s.split_x, 210);
  EXPECT_EQ(s.split_y, 0);

  s.split_y = 170;
  // This call still compares with 640 x 400, so the rule must not store the new size itself. Had
  // the previous call recorded 450, a height of 400 would count as changed and split_y would be
  // lost.
  ApplyResetSplitRule(s, 700, 400);  // only the width changed
  EXPECT_EQ(s.split_x, 0);
  EXPECT_EQ(s.split_y, 170);

  // Back at the start-up size with the start-up splits: both kept.
  s.split_x = 200;
  s.split_y = 150;
  // Both dimensions differ from the last size here, so without the start-up exception both splits
  // would become 0.
  ApplyResetSplitRule(s, 500, 440);
  EXPECT_EQ(s.split_x, 200);
  EXPECT_EQ(s.split_y, 150);

  // Start-up size but a moved split: reset.
  s.split_x = 230;
  ApplyResetSplitRule(s, 500, 440);
  EXPECT_EQ(s.split_x, 0);
  // The exception holds per axis: split_x was moved from 200 to 230 and is reset, while split_y
  // still has its start-up value and survives.
  EXPECT_EQ(s.split_y, 150);
}

// The arguments are left, top, right and bottom. The outer lines run one pixel outside that
// rectangle, hence 9, 19, 31 and 41. Order matters, as the tests tell the two pens apart by index:
// the first pen starts at segment 0, the second at 4.
TEST(MainLayout, Frame3DSegments) {
  const auto etched = Frame3DSegments(10, 20, 30, 40, false, FrameStyle::Etched);
  ASSERT_EQ(etched.size(), 8u);
  // Raised false: pen 1 is the highlight pen, drawn first along the outer right edge.
  EXPECT_EQ(etched[0].x1, 31);
  EXPECT_EQ(etched[0].y1, 19);
  EXPECT_EQ(etched[0].x2, 31);
  EXPECT_EQ(etched[0].y2, 41);
  EXPECT_FALSE(etched[0].shadow);
  EXPECT_TRUE(etched[4].shadow);
  const auto sunken = Frame3DSegments(10, 20, 30, 40, true, FrameStyle::Sunken);
  ASSERT_EQ(sunken.size(), 8u);
  // Raised true: the outer top-left lines in shadow, the inner bottom-right in highlight.
  EXPECT_EQ(sunken[0].x1, 9);
  EXPECT_EQ(sunken[0].y1, 41);
  EXPECT_TRUE(sunken[0].shadow);
  EXPECT_TRUE(sunken[3].shadow);
  EXPECT_FALSE(sunken[4].shadow);
  // The last segment ends at (9, 41), the same corner where segment 0 began.
  EXPECT_EQ(sunken[7].x2, 9);
  EXPECT_EQ(sunken[7].y2, 41);
}

// Layout results and table rows share the same row indexes, so inserting or moving a row shifts
// what the rows constants refer to.
TEST(MainLayout, ControlTable) {
  std::set<int> ids_seen;
  int tab_stops = 0;
  for (const ChildControlRow& row : kChildControlTable) {
    if (row.id != -1) {
      // Controls are looked up by id, so a repeated one would make a lookup ambiguous. Rows with
      // -1 are exempt because several share that value.
      EXPECT_TRUE(ids_seen.insert(row.id).second) << "duplicate id " << row.id;
    }
    if (row.style & plat::kStyleTabStop) ++tab_stops;
  }
  EXPECT_EQ(ids_seen.size(), 36u);  // rows 0-6 have no id
  EXPECT_EQ(tab_stops, 4 + 2 + 20 + 7);
  EXPECT_EQ(kChildControlTable[rows::kLocalMask].id, ids::kLocalMask);
  EXPECT_EQ(kChildControlTable[rows::kRemoteMask].id, ids::kRemoteMask);
  EXPECT_STREQ(kChildControlTable[rows::kLocalMask].text, "*.*");
  EXPECT_EQ(kChildControlTable[rows::kRemoteFiles].style & plat::kStyleSorted, 0u);
  EXPECT_NE(kChildControlTable[rows::kLocalFiles].style & plat::kStyleHScroll, 0u);
  EXPECT_EQ(kChildControlTable[rows::kConnect].id, ids::kConnect);
  EXPECT_EQ(kChildControlTable[rows::kConnect].help_context, 30u);
  // Row 42 closes the group of seven main buttons, the same one the layout tests reach as
  // kFirstMainButton + 6.
  EXPECT_EQ(kChildControlTable[42].id, ids::kExit);
  EXPECT_EQ(kChildControlTable[rows::kModeAuto].kind, plat::ControlKind::Check);
}

}  // namespace
