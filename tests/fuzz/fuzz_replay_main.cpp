// The main of a fuzz target built without libFuzzer: runs each input once. The tests replay the
// seeds (and the inputs of faults found before) through every target at every build, under the
// sanitizers in CI, so the targets keep building and a fault once fixed stays fixed.
//
// Usage: TARGET [--prefix=HEX] FILE-OR-FOLDER...
//   --prefix=HEX  puts these bytes before each following input (the listing target's settings
//                 header before a plain sample listing)
// Fails when no input was found: a replay of nothing would prove nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool ParseHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(std::string(hex.substr(i, 2)).c_str(), "%2x", &v) != 1) return false;
    out.push_back(static_cast<char>(v));
  }
  return true;
}

bool Run(const std::filesystem::path& file, const std::string& prefix) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return false;
  }
  std::string input = prefix;
  input.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::printf("%s (%zu bytes)\n", file.c_str(), input.size());
  std::fflush(stdout);  // the name is out before a failing input stops the run
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--prefix=")) {
      if (!ParseHex(arg.substr(9), prefix)) {
        std::fprintf(stderr, "bad prefix: %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
    } else {
      files.emplace_back(arg);
    }
    for (const auto& f : files) {
      if (!Run(f, prefix)) return 2;
      ++runs;
    }
  }
  std::printf("%d inputs\n", runs);
  return runs > 0 ? 0 : 1;
}
