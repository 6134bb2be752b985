// Filling a file list with 100,000 long-form entries (name, "\t| ", date and size), each with
// its size as the item value and the list's horizontal extent set from the widest entry
// (the longest entry measured in the list font, as the pane fillers do): bulk insertion against
// one list_add per entry, sorted and unsorted, in the same run. Measuring every entry's width is
// timed separately.
//
//   QT_QPA_PLATFORM=offscreen build/bench/list_fill_bench [entries] [one-by-one entries]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gui/ui/list_fonts.h"
#include "platform/qt/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fixed seed makes the bulk and one-by-one fills work on repeatable data. Each entry holds a
// generated name, a tab, a bar and the date and size columns, with the size stored again as the
// item value.
std::vector<plat::ListItem> MakeEntries(int n) {
  std::mt19937 rng(12345);
  const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  std::vector<plat::ListItem> items;
  items.reserve(n);
  for (int i = 0; i < n; ++i) {
    std::string name;
    // The random part is 4 to 23 characters long, so with ".dat" a name has 8 to 27.
    const int len = 4 + static_cast<int>(rng() % 20);
    // The array size counts the closing NUL, so one is taken off: 65 - 1 leaves 64 usable letters,
    // and no NUL can get into a name.
    for (int k = 0; k < len; ++k) name += letters[rng() % (sizeof(letters) - 1)];
    name += ".dat";
    // Only short names are padded: "abcd.dat" has 8 characters and gets 4 spaces, while a name of
    // 12 or more is left as it is and never cut.
    if (name.size() < 12) name.resize(12, ' ');
    // The size stays below 100,000,000, at most 8 digits, so it fits both the 10-wide column and a
    // 32-bit long.
    const unsigned long size = rng() % 100000000UL;
    char info[64];
    std::snprintf(info, sizeof info, "%02u%02u%02u %02u:%02u %10lu", 90 + rng() % 10,
                  1 + rng() % 12, 1 + rng() % 28, rng() % 24, rng() % 60, size);
    items.push_back({name + "\t| " + info, static_cast<long>(size)});
  }
  return items;
}

// Sorted and unsorted lists differ in kStyleSorted alone, so a difference in fill time comes from
// the sorting.
plat::Hwnd MakeList(plat::Hwnd parent, bool sorted) {
  plat::ControlSpec desc;
  desc.kind = plat::ControlKind::ListBox;
  desc.id = 931;
  desc.style = plat::kStyleMultiSel | plat::kStyleTabStops | plat::kStyleHScroll |
               plat::kStyleNotify | (sorted ? plat::kStyleSorted : 0u);
  desc.x = 0;
  desc.y = 0;
  desc.w = 600;
  desc.h = 400;
  return plat::create_control(parent, desc);
}

// As the pane fillers do it: the longest text is kept while filling and measured once.
int WidestEntry(const std::vector<plat::ListItem>& items, plat::FontId font) {
  // Starts from entry 0 and replaces it only for a strictly longer text, so the first of several
  // equally long entries is the one measured.
  std::size_t longest = 0;
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i].text.size() > items[longest].text.size()) longest = i;
  }
  // The empty check comes first because entry 0 does not exist then; an empty set gives width 0.
  return items.empty() ? 0 : plat::text_width(font, items[longest].text);
}

// Every entry measured, for comparison with the single measurement.
int WidestEntryMeasuringAll(const std::vector<plat::ListItem>& items, plat::FontId font) {
  int widest = 0;
  for (const plat::ListItem& it : items) widest = std::max(widest, plat::text_width(font, it.text));
  return widest;
}

struct Result {
  double fill_ms = 0, extent_ms = 0;
  int count = 0;
};

// The list and its font are ready before the clock starts, so the fill time covers list_add_many
// alone. The extent is timed separately.
Result FillBulk(plat::Hwnd parent, const std::vector<plat::ListItem>& items, bool sorted) {
  const plat::Hwnd list = MakeList(parent, sorted);
  const plat::FontId font = SelectListFont();
  plat::set_font(list, font);
  Result r;
  auto start = Clock::now();
  plat::list_add_many(list, items);
  r.fill_ms = MsSince(start);
  start = Clock::now();
  plat::list_set_horizontal_extent(list, WidestEntry(items, font));
  r.extent_ms = MsSince(start);
  // Events are handled after both timings, so their cost is in neither figure.
  plat::pump_events();
  // The count has to be read while the list still exists.
  r.count = plat::list_count(list);
  plat::destroy_window(list);
  plat::pump_events();
  return r;
}

// Follows the same steps as FillBulk except for the insertion, which keeps the two results
// comparable.
Result FillOneByOne(plat::Hwnd parent, const std::vector<plat::ListItem>& items, bool sorted) {
  const plat::Hwnd list = MakeList(parent, sorted);
  const plat::FontId font = SelectListFont();
  plat::set_font(list, font);
  Result r;
  auto start = Clock::now();
  for (const plat::ListItem& it : items) plat::list_add(list, it.text, it.value);
  r.fill_ms = MsSince(start);
  start = Clock::now();
  plat::list_set_horizontal_extent(list, WidestEntry(items, font));
  r.extent_ms = MsSince(start);
  plat::pump_events();
  r.count = plat::list_count(list);
  plat::destroy_window(list);
  plat::pump_events();
  return r;
}

void Report(const char* what, int n, const Result& r) {
  std::printf("%-28s %7d entries  fill %9.1f ms  extent %7.1f ms  total %9.1f ms  (%d in list)\n",
              what, n, r.fill_ms, r.extent_ms, r.fill_ms + r.extent_ms, r.count);
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering shows each result as soon as it is printed, even when the output goes to a
  // pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  plat::init_app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  // The one-by-one count can be lowered on its own, as that way of filling takes a call per entry.
  const int n_single = argc > 2 ? std::atoi(argv[2]) : n;
  plat::WindowSpec desc;
  desc.class_name = "KORVEL";
  desc.title = "list fill bench";
  desc.w = 640;
  desc.h = 480;
  const plat::Hwnd window = plat::create_window(desc);
  plat::show_window(window, plat::ShowCmd::Normal);
  plat::pump_events();

  const std::vector<plat::ListItem> items = MakeEntries(n);
  // The smaller count keeps the end iterator inside items: with 1,000 entries and 5,000 asked for,
  // 1,000 are copied.
  const std::vector<plat::ListItem> single(items.begin(), items.begin() + std::min(n, n_single));

  const Result bulk_unsorted = FillBulk(window, items, false);
  Report("bulk, unsorted", n, bulk_unsorted);
  const Result bulk_sorted = FillBulk(window, items, true);
  Report("bulk, sorted", n, bulk_sorted);
  const Result one_unsorted = FillOneByOne(window, single, false);
  Report("one by one, unsorted", static_cast<int>(single.size()), one_unsorted);
  const Result one_sorted = FillOneByOne(window, single, true);
  Report("one by one, sorted", static_cast<int>(single.size()), one_sorted);

  {
    const auto start = Clock::now();
    const int widest = WidestEntryMeasuringAll(items, SelectListFont());
    std::printf("measuring all %d entries for the extent: %.1f ms (widest %d px)\n", n,
                MsSince(start), widest);
  }
  // Brings the one-by-one time up to n entries in a straight line: with 100,000 entries against
  // 10,000, the scale is 10 and a 50 ms fill counts as 500 ms.
  const double scale = static_cast<double>(n) / static_cast<double>(single.size());
  std::printf("one-by-one / bulk fill time (per %d entries): unsorted %.1fx, sorted %.1fx\n", n,
              one_unsorted.fill_ms * scale / bulk_unsorted.fill_ms,
              one_sorted.fill_ms * scale / bulk_sorted.fill_ms);
  plat::destroy_window(window);
  return 0;
}
