// Listing parser speed: a generated UNIX `ls -l` listing (1,000,000 lines by default) through
// ParseListingFile into the plain sink, short and long entry forms, then (when the platform's
// list controls are there) into a real list control pair with FillRemoteLists.
// Usage: listing_parse_bench [FILE [LINES]]   (bench/run_listing_bench runs it next to the peer)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/listing/listing_parser.h"
#include "platform/qt/window.h"

namespace {

constexpr int kRuns = 5;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Returns false when the file can't be opened or closed. The lines come from a fixed seed, so the
// same line count gives the same listing.
bool WriteListing(const std::string& path, long lines) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  unsigned seed = 12345;
  // The unsigned product wraps at 32 bits, and the low 8 bits are dropped because they repeat
  // soonest in this kind of generator. The first call turns seed 12345 into 3554416254 and returns
  // 13884438.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  // This header is one line on top of the entries, which is why the rates in main divide lines + 1
  // by the time.
  std::fprintf(f, "total %ld\n", lines);
  char line[256];
  for (long i = 0; i < lines; ++i) {
    // One number decides most fields of the line. The first, 13884438, gives a file (remainder 8
    // by 10), Jul (6 by 12), day 23 (22 by 28) and, being divisible by 3, the form with a year,
    // 1998.
    unsigned r = next();
    bool dir = r % 10 == 0;
    const char* month = kMonths[r % 12];
    unsigned day = 1 + r % 28;
    int n;
    // Both date forms of `ls -l` occur: a year for numbers divisible by 3, hours and minutes for
    // the others, so the parser has to handle the two mixed.
    if (r % 3 == 0) {
      n = std::snprintf(line, sizeof line, "%s %3u %-8s %-8s %12u %s %2u  %u %s_%ld%s\n",
                        dir ? "drwxr-xr-x" : "-rw-r--r--", 1 + r % 9, "owner", "group",
                        next() % 50000000u, month, day, 1990 + r % 35, dir ? "dir" : "file", i,
                        dir ? "" : ".tar.gz");
    } else {
      n = std::snprintf(line, sizeof line, "%s %3u %-8s %-8s %12u %s %2u %02u:%02u %s_%ld%s\n",
                        dir ? "drwxr-xr-x" : "-rw-r--r--", 1 + r % 9, "owner", "group",
                        next() % 50000000u, month, day, r % 24, r % 60, dir ? "dir" : "file", i,
                        dir ? "" : ".txt");
    }
    std::fwrite(line, 1, n, f);
  }
  // fclose writes out what is still buffered, so its result is part of whether the listing was
  // written.
  return std::fclose(f) == 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Best of kRuns.
double TimeParse(const std::string& path, const ListingContext& ctx, std::size_t& entries) {
  // Starts above any real run time so that the first run replaces it.
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    // New lists for each run keep entries from adding up, and they are made before the clock
    // starts.
    RemoteLists lists;
    auto start = std::chrono::steady_clock::now();
    if (!ParseListingFile(path, ctx, lists)) return -1;
    best = std::min(best, Seconds(start));
    entries = lists.dirs.size() + lists.files.size();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : "/tmp/korvel_listing_bench.txt";
  long lines = argc > 2 ? std::atol(argv[2]) : 1000000;
  auto start = std::chrono::steady_clock::now();
  if (!WriteListing(path, lines)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("listing: %s, %ld lines (written in %.2f s)\n", path.c_str(), lines + 1,
              Seconds(start));

  ListingContext ctx;
  ctx.host_type = host::kUnix;
  SetListingClock(ctx);
  // Both forms parse the same file with the same context; only longdir changes between them.
  for (bool longdir : {false, true}) {
    ctx.longdir = longdir;
    std::size_t entries = 0;
    double s = TimeParse(path, ctx, entries);
    std::printf("korvel ParseListingFile -> sink, %s form: %.3f s, %.2f M lines/s (%zu entries)\n",
                longdir ? "long " : "short", s, (lines + 1) / s / 1e6, entries);
  }

  // Into real list controls, when the platform is built.
  plat::WindowSpec desc;
  desc.class_name = "KORVELBENCH";
  desc.proc = [](plat::Hwnd, const plat::Message&) { return false; };
  plat::Hwnd window = plat::create_window(desc);
  plat::Hwnd dirs = window ? plat::create_control(window, {plat::ControlKind::ListBox, 929, "",
                                                           plat::kStyleNone, 0, 0, 200, 200})
                           : plat::kNoWindow;
  plat::Hwnd files =
      window ? plat::create_control(
                   window, {plat::ControlKind::ListBox, 931, "",
                            plat::kStyleMultiSel | plat::kStyleTabStops | plat::kStyleHScroll, 0, 0,
                            200, 200})
             : plat::kNoWindow;
  // Also covers a window that could not be created, since files is then kNoWindow. The parser
  // figures are already printed, so this is not a failure.
  if (!files) {
    std::printf("list controls: not available in this build (platform layer missing)\n");
    return 0;
  }
  // The loop above ended with the long form on, so the short form is set again here.
  ctx.longdir = false;
  for (bool sorted : {false, true}) {  // SORTLBX off and on
    // The two passes share the controls; without clearing, the second count would include the
    // files of the first.
    plat::list_clear(dirs);
    plat::list_clear(files);
    plat::list_set_sorted(files, sorted);
    RemoteLists lists;
    start = std::chrono::steady_clock::now();
    ParseListingFile(path, ctx, lists);
    // Must be read before the lists are moved into FillRemoteLists, after which their contents
    // can't be relied on.
    std::size_t expected = lists.files.size();
    FillRemoteLists(dirs, files, std::move(lists));
    double s = Seconds(start);
    std::printf(
        "korvel ParseListingFile + FillRemoteLists (list controls, %s): %.3f s, "
        "%.2f M lines/s (%d files in the control)\n",
        sorted ? "sorted  " : "unsorted", s, (lines + 1) / s / 1e6, plat::list_count(files));
    if (static_cast<std::size_t>(plat::list_count(files)) != expected)
      std::printf("  (the control holds %d of %zu entries)\n", plat::list_count(files), expected);
  }
  plat::destroy_window(window);
  return 0;
}
