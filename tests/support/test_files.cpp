/*
 * Reads and writes whole files in binary mode, so line endings come through unchanged, and runs a
 * callback under a temporary file size limit for the process.
 */
#include "support/test_files.h"

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>

namespace testfiles {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool WithFileSizeLimit(std::uint64_t bytes, const std::function<void()>& write) {
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit drops; the hard limit stays, so the process may raise the soft one again
  // afterwards.
  small.rlim_cur = bytes;
  const bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
  if (limited) write();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  return limited;
}

}  // namespace testfiles
