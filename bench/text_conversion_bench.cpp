// TYPE A line ends converted in memory, block by block as the transfer loops do (1 MiB blocks,
// the default RBP): CR LF -> LF on receive, LF -> CR LF on send, for text with short lines
// (about 40 characters, source code) and with long lines (about 2,000). Best of 5, MiB/s.
//
//   cmake --build build --target text_conversion_bench && build/bench/text_conversion_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/transfer/text_conversion.h"

namespace {

constexpr std::size_t kTextBytes = 64u << 20;
constexpr std::size_t kBlock = 1u << 20;

// Local text (LF line ends) with line lengths spread around `mean`.
std::string Text(std::size_t mean) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::size_t> len(mean / 2, mean + mean / 2);
  std::string t;
  t.reserve(kTextBytes + 4 * mean);
  while (t.size() < kTextBytes) {
    const std::size_t n = len(rng);
    for (std::size_t i = 0; i < n; ++i) t += static_cast<char>('a' + rng() % 26);
    t += '\n';
  }
  return t;
}

double MiBPerSecond(std::size_t bytes, double seconds) { return bytes / seconds / (1 << 20); }

template <class F>
double Best(F&& run) {
  double best = 1e9;
  for (int r = 0; r < 5; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  std::printf("| text | receive CR LF -> LF MiB/s | send LF -> CR LF MiB/s |\n|---|---|---|\n");
  for (std::size_t mean : {40u, 2000u}) {
    const std::string local = Text(mean);
    std::string net;
    net.reserve(local.size() * 2);
    for (char c : local) {
      if (c == '\n') net += '\r';
      net += c;
    }
    std::vector<char> buf(kBlock), out(2 * kBlock);
    std::size_t sink = 0;
    const double recv = Best([&] {
      CrLfToLf conv;
      for (std::size_t p = 0; p < net.size(); p += kBlock) {
        const std::size_t n = std::min(kBlock, net.size() - p);
        std::copy(net.data() + p, net.data() + p + n, buf.data());  // the block as received
        sink += conv.Convert(buf.data(), n);
      }
    });
    const double send = Best([&] {
      LfToCrLf conv;
      for (std::size_t p = 0; p < local.size(); p += kBlock) {
        const std::size_t n = std::min(kBlock, local.size() - p);
        sink += conv.Convert(local.data() + p, n, out.data());
      }
    });
    std::printf("| lines of about %zu characters | %.0f | %.0f |\n", mean,
                MiBPerSecond(net.size(), recv), MiBPerSecond(local.size(), send));
    if (sink == 1) std::puts("");
  }
  return 0;
}
