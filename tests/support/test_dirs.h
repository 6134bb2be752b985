// Folders for tests that write files. Every test process gets a folder of its own under the temp
// directory (made on first use, removed when the process ends), so tests that run at the same
// time under `ctest -j`, or again after a crash, never meet in a shared path.
#pragma once

#include <filesystem>
#include <string_view>

namespace testdirs {

// This process's own folder (mode 0711: servers that drop privileges can pass through it).
const std::filesystem::path& ProcessDir();
// A new, empty folder inside ProcessDir() whose name starts with `tag`; unique in the process.
std::filesystem::path NewDir(std::string_view tag);

// Points what the program writes by default into ProcessDir(): the current directory (files
// named without a folder), TMPDIR (listing and view temp files), XDG_CONFIG_HOME (the
// program's config folder), XDG_RUNTIME_DIR and HOME (NETRC unset), so no test writes the build
// tree, a shared /tmp name or the developer's own ~/.config, nor reads their ~/.netrc. Called by
// the test mains before the first test.
void IsolateProcess();

}  // namespace testdirs
