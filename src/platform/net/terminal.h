// The controlling terminal, for a program running without a window: a line typed there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Writes `prompt` on the controlling terminal (/dev/tty) and reads one line from it, without
// echo when `echo` is false (a password). Nothing when the process has no terminal (cron, a
// pipe with no tty behind it) or the line could not be read (end of input, an interrupt).
std::optional<std::string> read_terminal_line(std::string_view prompt, bool echo);

// True when the process has a controlling terminal to ask on.
bool terminal_available();

}  // namespace plat
