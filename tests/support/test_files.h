// Whole files as bytes, for tests that compare what a transfer or a pane operation left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace testfiles {

// The file's bytes; "" when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Replaces the file with `bytes`.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Runs `write` while this process may write files of at most `bytes` (a full disk: writes past
// it fail with EFBIG, SIGXFSZ ignored), then puts the limit and the signal back. False, without
// running `write`, when the limit cannot be set.
bool WithFileSizeLimit(std::uint64_t bytes, const std::function<void()>& write);

}  // namespace testfiles
