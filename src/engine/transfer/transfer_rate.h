// The transfer's rate and progress texts, and its summary line.
#pragma once

#include <cstdint>
#include <string>

class FtpSession;

struct Rate {
  float value = 0;
  const char* unit = "";
};
// Single precision, as the summary has always shown it. bytes_per_second = the "tranrate" choice.
Rate ComputeRate(std::uint64_t total, std::uint32_t start_tick, std::uint32_t end_tick,
                 bool bytes_per_second);
// "%lu : %.2f %s[ : m:ss[ : m:ss]]" for the counter field.
std::string ProgressText(std::uint64_t total, std::uint32_t start_tick, std::uint32_t now_tick,
                         std::int64_t expected, bool bytes_per_second);
// The expected size found in a preliminary reply: "(1234 bytes)" or "(12k)"; 0 when none.
std::int64_t ExpectedSizeFromStatus(const std::string& status);
// SIZEPROC's percentage for a byte total.
std::uint32_t PercentageOf(std::int64_t number, std::int64_t expected);

// "Received 1234 bytes in 0.5 secs, (2.41 KBps), transfer succeeded" and the like, in bits or
// bytes per second as the session's "tranrate" says; forgets the expected size.
void LogTransferSummary(const FtpSession& session, const char* label, std::uint64_t total,
                        std::uint32_t start_tick, std::uint32_t end_tick, bool failed);
