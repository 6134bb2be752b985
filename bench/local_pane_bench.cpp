// FillLocalPane on a directory of many files, short and long form, against `ls -l` listing the
// same directory in the same run (the peer does the same work: read the directory, stat every
// entry, format one line each).
//
//   QT_QPA_PLATFORM=offscreen build/bench/local_pane_bench [files] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "platform/qt/system.h"
#include "platform/qt/window.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's run order alone. It needs at least one value; for
// an even count it takes the upper middle one, index 2 of 4.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  plat::init_app(argc, argv);
  const fs::path dir = fs::temp_directory_path() / "korvel-local-pane-bench";
  // Leftovers of an interrupted run would change the number of entries.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int i = 0; i < files; ++i) {
    // Every third file, from file0 on, ends in .dat, so the mask run matches about a third: 4 of
    // 10 files.
    std::ofstream(dir / ("file" + std::to_string(i) + (i % 3 ? ".txt" : ".dat"))) << i;
  }
  for (int i = 0; i < 100; ++i) fs::create_directories(dir / ("dir" + std::to_string(i)));
  // The fills and `ls` are given no path, so the folder is made current before either runs.
  fs::current_path(dir);
  if (CreateMainWindow(0, 0, 800, 600) == plat::kNoWindow) return 1;
  const plat::Hwnd list = plat::item(g_main_window, ids::kLocalFileList);

  std::vector<double> short_ms, long_ms, masked_ms, ls_ms;
  // The four measurements alternate within a run, so a slow spell of the machine falls on all of
  // them rather than on one.
  for (int r = 0; r < runs; ++r) {
    g_program.settings.longdir = 0;
    g_local_mask = "*.*";
    auto t = Clock::now();
    FillLocalPane();
    short_ms.push_back(MsSince(t));
    g_program.settings.longdir = 1;
    t = Clock::now();
    FillLocalPane();
    long_ms.push_back(MsSince(t));
    g_program.settings.longdir = 0;
    g_local_mask = "*.dat";
    t = Clock::now();
    FillLocalPane();
    masked_ms.push_back(MsSince(t));
    t = Clock::now();
    // The time includes starting the shell and ls. A failure ends the bench, as there would be
    // nothing to compare with.
    if (std::system("ls -l --color=never > /dev/null") != 0) return 1;
    ls_ms.push_back(MsSince(t));
  }
  // The last run left the *.dat mask on; this refill makes the printed count that of the full
  // short form.
  g_local_mask = "*.*";
  FillLocalPane();
  std::printf("%d files, %d runs, medians:\n", files, runs);
  std::printf("  FillLocalPane short form   %8.1f ms  (%d entries)\n", Median(short_ms),
              plat::list_count(list));
  std::printf("  FillLocalPane long form    %8.1f ms\n", Median(long_ms));
  std::printf("  FillLocalPane mask *.dat   %8.1f ms\n", Median(masked_ms));
  std::printf("  ls -l                      %8.1f ms\n", Median(ls_ms));
  // Above 1 the pane is faster: 200 ms for ls against 100 ms gives 2.00.
  std::printf("  ratio ls -l / long form    %8.2f\n", Median(ls_ms) / Median(long_ms));
  // Steps out of the folder before it is deleted.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
