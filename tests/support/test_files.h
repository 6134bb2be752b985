// Whole files as bytes, for tests that compare what a transfer or a pane operation left behind.
#pragma once

#include <filesystem>
#include <string>

namespace testfiles {

// The file's bytes; "" when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Replaces the file with `bytes`.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testfiles
