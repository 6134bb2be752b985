// The transfer's rate and progress texts, and its summary line.
#include "engine/transfer/transfer_rate.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"

namespace {

// Sizes below this multiply by 100 before dividing, which keeps small percentages exact; from here
// up PercentageOf divides the size first.
constexpr std::int64_t kDirectPercentLimit = 1000000;

// Minutes never roll over into hours: 3725 seconds gives " : 62:05".
void AppendMinutes(std::string& text, unsigned long seconds) {
  char buf[48];
  // The old " : %lu:%02.2lu": the precision alone gives the two digits.
  std::snprintf(buf, sizeof buf, " : %lu:%.2lu", seconds / 60, seconds % 60);
  text += buf;
}

}  // namespace

Rate ComputeRate(std::uint64_t total, std::uint32_t start_tick, std::uint32_t end_tick,
                 bool bytes_per_second) {
  // Unsigned subtraction keeps the elapsed time right when the tick counter wraps once: start
  // 0xFFFFFF00 and end 0x100 give 512 ms.
  std::uint32_t elapsed = end_tick - start_tick;
  // The floor of 100 ms prevents a division by zero and absurd rates for very short transfers.
  if (elapsed <= 100) elapsed = 100;
  float seconds = static_cast<float>(elapsed) * 0.001f;
  float t = static_cast<float>(total);
  if (bytes_per_second) {
    float r = t / seconds;
    if (r <= 1024.0f) return {r, "Bps"};
    if (r / 1024.0f <= 1024.0f) return {r / 1024.0f, "KBps"};
    return {r / 1048576.0f, "MBps"};
  }
  if (total > 100000) {
    // A byte counts as ten bits, and dividing by 102 stands in for times 10 / 1024. 204000 bytes
    // in 2 s: 2000 / 2 = 1000 Kbps.
    float k = static_cast<float>(total / 102) / seconds;
    if (k > 1024.0f) return {k / 1024.0f, "Mbps"};
    return {k, "Kbps"};
  }
  float b = static_cast<float>(total * 10) / seconds;
  // Plain bps holds up to 10000, not 1024: 5000 bytes in 10 s show as 5000 bps.
  if (b <= 10000.0f) return {b, "bps"};
  float k = static_cast<float>((total * 10) / 1024) / seconds;
  if (k > 1024.0f) return {static_cast<float>(total / 102) / seconds / 1024.0f, "Mbps"};
  return {k, "Kbps"};
}

std::string ProgressText(std::uint64_t total, std::uint32_t start_tick, std::uint32_t now_tick,
                         std::int64_t expected, bool bytes_per_second) {
  Rate r = ComputeRate(total, start_tick, now_tick, bytes_per_second);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%lu : %.2f %s", static_cast<unsigned long>(total), r.value,
                r.unit);
  std::string text = buf;
  // The raw time decides whether an estimate is shown; the clamped one is the divisor, matching
  // ComputeRate.
  std::uint32_t elapsed_ms = now_tick - start_tick;
  std::uint32_t clamped = elapsed_ms <= 100 ? 100 : elapsed_ms;
  float seconds = static_cast<float>(clamped) * 0.001f;
  auto whole = static_cast<unsigned long>(seconds);
  if (whole > 0) AppendMinutes(text, whole);
  std::int64_t remaining = expected - static_cast<std::int64_t>(total);
  // A nonzero total keeps the divisor below from being zero. Past 1000 ms the elapsed time has
  // already been appended, so a second time is always the remaining one. 1000000 of 3000000 bytes
  // after 10 s: 2000000 / 100000 = 20, " : 0:20".
  if (expected > 0 && total > 0 && remaining > 0 && elapsed_ms > 1000) {
    auto left = static_cast<unsigned long>(static_cast<float>(remaining) /
                                           (static_cast<float>(total) / seconds));
    if (left > 0) AppendMinutes(text, left);
  }
  return text;
}

std::int64_t ExpectedSizeFromStatus(const std::string& status) {
  std::string text = status;
  // Taking the last pair of parentheses skips those in a file name: "a(1).zip (1234 bytes)" yields
  // 1234.
  std::size_t close = text.rfind(')');
  if (close != std::string::npos) text.resize(close);
  std::size_t open = text.rfind('(');
  if (open == std::string::npos) return 0;
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string tail = text.substr(open);
  // 64-bit: a file over 4 GiB announces its true size. A number too large for that (or one
  // whose kilobytes would be) gives none.
  errno = 0;
  const long long number = std::strtoll(text.c_str() + open + 1, nullptr, 10);
  if (errno == ERANGE) return 0;
  if (tail.find("bytes") != std::string::npos) return number;
  if (tail.find('k') != std::string::npos) {
    // Checked before multiplying, because signed overflow is undefined; "(12k)" gives 12288.
    if (number > INT64_MAX / 1024 || number < INT64_MIN / 1024) return 0;
    return number * 1024;
  }
  return 0;
}

std::uint32_t PercentageOf(std::int64_t number, std::int64_t expected) {
  // An unknown size counts as 0 percent.
  if (number <= 0 || expected <= 0) return 0;
  if (expected < kDirectPercentLimit) return static_cast<std::uint32_t>(number * 100 / expected);
  // 3000000 of 4000000: 3000000 / 40000 = 75. The result is not capped at 100.
  return static_cast<std::uint32_t>(number / (expected / 100));
}

void LogTransferSummary(const FtpSession& session, const char* label, std::uint64_t total,
                        std::uint32_t start_tick, std::uint32_t end_tick, bool failed) {
  Rate r = ComputeRate(total, start_tick, end_tick, session.config().settings.tranrate == 1);
  std::uint32_t elapsed = end_tick - start_tick;
  // Same floor as in ComputeRate, so the printed seconds agree with the printed rate.
  if (elapsed <= 100) elapsed = 100;
  double seconds = static_cast<float>(elapsed) * 0.001f;
  LogMessage("%s %llu bytes in %.1lf secs, (%.2f %s), transfer %s", label,
             static_cast<unsigned long long>(total), seconds, static_cast<double>(r.value), r.unit,
             failed ? "failed" : "succeeded");
}
