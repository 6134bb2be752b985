// List boxes and combo boxes: sorted order, values, bulk insertion, selection, find, raw bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/qt/system.h"
#include "platform/qt/window.h"

namespace {

// Exercises list boxes and combo boxes through the same plat::list_ calls, on real controls inside
// a window made fresh for each test. The fixture's window procedure stores each command it
// receives as an id and code pair in notes, so a test can check both what a control contains and
// what it reported. Changes made by calls are expected to stay silent, while simulated mouse input
// must notify. Items are addressed by their current index, which shifts as sorted additions,
// inserts and deletions move them.
constexpr int kListId = 927;
constexpr int kComboId = 930;

class PlatformList : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::WindowSpec desc;
    // Captures the fixture itself, so the window must be gone before the fixture is; TearDown sees
    // to that. Returning false leaves the command to the platform's default handling.
    desc.proc = [this](plat::Hwnd, const plat::Message& m) {
      if (m.type == plat::Msg::Command) notes.push_back({m.id, m.code});
      return false;
    };
    win = plat::create_window(desc);
    plat::show_window(win, plat::ShowCmd::Normal);
  }
  void TearDown() override { plat::destroy_window(win); }
  // Lists made here share one id and one position. A test that needs a second list creates it
  // directly with another id, so that notes can tell them apart.
  plat::Hwnd MakeList(unsigned style) {
    return plat::create_control(win,
                                {plat::ControlKind::ListBox, kListId, "", style, 10, 10, 200, 150});
  }
  std::vector<std::string> Texts(plat::Hwnd l) {
    std::vector<std::string> out;
    for (int i = 0; i < plat::list_count(l); ++i) out.push_back(plat::list_text(l, i));
    return out;
  }
  plat::Hwnd win = plat::kNoWindow;
  std::vector<std::pair<int, int>> notes;
};

TEST_F(PlatformList, SortedListsKeepCaseInsensitiveOrderAndValuesFollowItems) {
  plat::Hwnd l = MakeList(plat::kStyleSorted);
  const struct {
    const char* text;
    long value;
  } adds[] = {{"readme", 1}, {"Bin", 2}, {"apple", 3}, {"README", 4}, {"zeta", 5}, {"b", 6}};
  // The values number the order of insertion, which makes the moves traceable: "apple" was third
  // and ends at index 0 with value 3, "readme" keeps 1 at index 3, and "README" follows it with 4.
  for (auto& a : adds) plat::list_add(l, a.text, a.value);
  // Equal texts keep their insertion order.
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"apple", "b", "Bin", "readme", "README", "zeta"}));
  EXPECT_EQ(plat::list_value(l, 0), 3);
  EXPECT_EQ(plat::list_value(l, 3), 1);
  EXPECT_EQ(plat::list_value(l, 4), 4);
  plat::list_delete(l, 0);
  // With "apple" gone, "b" moves up to index 0 and brings its value 6 along.
  EXPECT_EQ(plat::list_value(l, 0), 6);
  plat::list_set_value(l, 0, 99);
  EXPECT_EQ(plat::list_value(l, 0), 99);
  // An explicit insert does not sort; out of range gives the none values.
  EXPECT_EQ(plat::list_insert(l, 0, "zzz", 7), 0);
  EXPECT_EQ(plat::list_text(l, 0), "zzz");
  EXPECT_EQ(plat::list_text(l, 100), "");
  EXPECT_EQ(plat::list_value(l, -1), -1);
  // Bulk additions sort stably together with what is there.
  plat::list_clear(l);
  plat::list_add(l, "m", 1);
  // The item already present stays ahead of new ones that compare equal: "m" with 1 comes first,
  // then "M" with 2 and the second "m" with 4, while "a" goes to the front.
  plat::list_add_many(l, {{"M", 2}, {"a", 3}, {"m", 4}});
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"a", "m", "M", "m"}));
  EXPECT_EQ(plat::list_value(l, 1), 1);
  EXPECT_EQ(plat::list_value(l, 3), 4);
  // Programmatic changes send no notifications.
  EXPECT_TRUE(notes.empty());
}

TEST_F(PlatformList, BulkAddOf100000ItemsIsOneFastUpdate) {
  plat::Hwnd l = MakeList(plat::kStyleSorted | plat::kStyleMultiSel | plat::kStyleTabStops |
                          plat::kStyleHScroll);
  constexpr int kCount = 100000;
  std::vector<plat::ListItem> items;
  items.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    char name[64];
    // 7919 shares no factor with 100000, so each number from 0 to 99999 appears exactly once but
    // out of order: i = 1 gives 7919 and i = 13 gives 2947. The largest product, about 792
    // million, still fits an int, and the text of 40 characters fits the buffer.
    std::snprintf(name, sizeof name, "file%06d.txt\t| 950101 12:00 %10d", (i * 7919) % kCount, i);
    items.push_back({name, i});
  }
  // The clock starts after the items are built, so only the list's own work is timed.
  auto t0 = std::chrono::steady_clock::now();
  plat::list_add_many(l, std::move(items));
  plat::pump_events();  // the view's layout and first paint included
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("list_add_many of %d sorted items with layout and paint: %.1f ms\n", kCount, ms);
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kLimitMs = 10000.0;  // unoptimised sanitizer builds run several times slower
#else
  constexpr double kLimitMs = 1000.0;
#endif
  EXPECT_LT(ms, kLimitMs);
  ASSERT_EQ(plat::list_count(l), kCount);
  // The first 14 characters are the file name; the tab and the columns after it are cut off.
  EXPECT_EQ(plat::list_text(l, 0).substr(0, 14), "file000000.txt");
  EXPECT_EQ(plat::list_text(l, kCount - 1).substr(0, 14), "file099999.txt");
  // The value travelled with its item through the sort: item i of the source had value i.
  EXPECT_EQ(plat::list_value(l, 7919 % kCount), 1);
  EXPECT_EQ(plat::list_find_prefix(l, "FILE050000"), 50000);
  EXPECT_EQ(plat::list_find_exact(l, "nothing"), -1);
}

TEST_F(PlatformList, MultiSelectionFindAndRawBytes) {
  plat::Hwnd l = MakeList(plat::kStyleMultiSel);
  for (const char* t : {"alpha", "Beta", "gamma", "delta"}) plat::list_add(l, t);
  plat::list_set_sel(l, 3, true);
  plat::list_set_sel(l, 1, true);
  // Item 3 was selected before item 1, yet the indexes come back in ascending order.
  EXPECT_EQ(plat::list_selection(l), (std::vector<int>{1, 3}));
  plat::list_set_sel(l, 3, false);
  EXPECT_EQ(plat::list_selection(l), (std::vector<int>{1}));
  // Index -1 addresses all items at once, for selecting as well as for clearing.
  plat::list_set_sel(l, -1, true);
  EXPECT_EQ(plat::list_selection(l).size(), 4u);
  plat::list_set_sel(l, -1, false);
  EXPECT_TRUE(plat::list_selection(l).empty());
  EXPECT_EQ(plat::list_find_exact(l, "BETA"), 1);
  // An exact search ignores case but needs the whole text, so "Bet" doesn't find "Beta"; a prefix
  // search would.
  EXPECT_EQ(plat::list_find_exact(l, "Bet"), -1);
  EXPECT_EQ(plat::list_find_prefix(l, "GA"), 2);

  // Bytes that are not UTF-8 come back unchanged; only the drawn text is decoded.
  const std::string big5 = "\xa4\xa4\xa4\xe5.txt";  // "中文.txt" in Big5
  const std::string latin1 = "caf\xe9\xff";
  int i = plat::list_add(l, big5);
  int j = plat::list_add(l, latin1);
  EXPECT_EQ(plat::list_text(l, i), big5);
  EXPECT_EQ(plat::list_text(l, j), latin1);
  EXPECT_EQ(plat::display_text(big5), "中文.txt");
  EXPECT_EQ(plat::display_text("中文"), "中文");
  // These bytes are valid neither as UTF-8 nor as Big5, so each is taken as Latin-1: 0xe9 becomes
  // c3 a9 and 0xff becomes c3 bf.
  EXPECT_EQ(plat::display_text(latin1), "caf\xc3\xa9\xc3\xbf");

  // A user's click selects and notifies; a double click notifies too.
  plat::Hwnd single = plat::create_control(
      win, {plat::ControlKind::ListBox, kListId + 1, "", 0, 220, 10, 100, 150});
  for (const char* t : {"one", "two", "three"}) plat::list_add(single, t);
  // Selects the last row first, so that the click on row 0 is a real change and has something to
  // report.
  plat::list_set_cur_sel(single, 2);
  EXPECT_EQ(plat::list_cur_sel(single), 2);
  notes.clear();
  plat::pump_events();
  // With y at 5 the pointer is inside the first row. The events pumped just before let the view
  // lay out its rows, which the hit depends on.
  plat::simulate_mouse(single, plat::Msg::MouseDown, 10, 5);
  plat::simulate_mouse(single, plat::Msg::MouseUp, 10, 5);
  plat::simulate_mouse(single, plat::Msg::DoubleClick, 10, 5);
  EXPECT_EQ(plat::list_cur_sel(single), 0);
  // Clicking can also move the focus, and those notes would upset the front and back checks. What
  // remains must begin with the selection change and end with the double click; further notes in
  // between are allowed.
  std::erase_if(notes, [](const std::pair<int, int>& n) {
    return n.first != kListId + 1 || n.second == plat::kSetFocus || n.second == plat::kKillFocus;
  });
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes.front(), (std::pair<int, int>{kListId + 1, plat::kListSelChange}));
  EXPECT_EQ(notes.back(), (std::pair<int, int>{kListId + 1, plat::kListDoubleClick}));
  plat::list_set_horizontal_extent(single, 600);
  EXPECT_EQ(plat::list_horizontal_extent(single), 600);
}

TEST_F(PlatformList, CombosShareTheModel) {
  plat::Hwnd drop = plat::create_control(
      win, {plat::ControlKind::DropList, kComboId, "", plat::kStyleSorted, 10, 10, 120, 200});
  plat::Hwnd combo = plat::create_control(
      win, {plat::ControlKind::Combo, kComboId + 1, "typed", 0, 10, 40, 120, 200});
  plat::list_add(drop, "UNIX", 6001);
  plat::list_add(drop, "Automatic detect", 6000);
  // Nothing is selected until the program says so.
  EXPECT_EQ(plat::list_cur_sel(drop), -1);
  // Sorting puts "Automatic detect" at 0, so index 1 is "UNIX" with its value 6001, although it
  // was added first.
  plat::list_set_cur_sel(drop, 1);
  EXPECT_EQ(plat::get_text(drop), "UNIX");
  EXPECT_EQ(plat::list_value(drop, plat::list_cur_sel(drop)), 6001);
  // Filling the list leaves the typed text alone. Selecting an entry copies it into the edit part,
  // and setting other text afterwards adds nothing to the list, so the count stays at 2.
  plat::list_add_many(combo, {{"ftp.a.org", 0}, {"ftp.b.org", 0}});
  EXPECT_EQ(plat::get_text(combo), "typed");
  plat::list_set_cur_sel(combo, 1);
  EXPECT_EQ(plat::get_text(combo), "ftp.b.org");
  plat::set_text(combo, "other");
  EXPECT_EQ(plat::get_text(combo), "other");
  EXPECT_EQ(plat::list_count(combo), 2);
}

}  // namespace
