#include "cmdline/tree_transfer.h"

#include <cstdio>

#include "gui/dialogs/progress.h"

namespace {
constexpr std::uint32_t kMinElapsedMs = 100;  // as the transfer summary counts short runs
}

std::string TreeSummaryLine(const QueueSummary& s, std::uint32_t elapsed_ms,
                            bool bytes_per_second) {
  const std::uint32_t ms = elapsed_ms < kMinElapsedMs ? kMinElapsedMs : elapsed_ms;
  const Rate rate = ComputeRate(s.bytes, 0, ms, bytes_per_second);
  const double secs = ms / 1000.0;
  const std::size_t failed = s.failed + s.folders_failed + s.waiting + s.running;
  char line[256];
  std::snprintf(line, sizeof line,
                "tree: %zu files, %llu bytes in %.1f secs (%.2f %s, %.1f files/s), %zu failed",
                s.done, static_cast<unsigned long long>(s.bytes), secs, rate.value, rate.unit,
                s.done / secs, failed);
  std::string out = line;
  if (s.skipped != 0) out += ", " + std::to_string(s.skipped) + " skipped";
  if (s.cancelled != 0) out += ", " + std::to_string(s.cancelled) + " cancelled";
  return out;
}

int TreeExitStatus(const QueueSummary& summary) { return summary.all_succeeded() ? 0 : 1; }
