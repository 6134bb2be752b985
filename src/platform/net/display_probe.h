// Whether a display server answers, asked before the GUI toolkit starts (which ends the process
// when it cannot reach its display): a connection is opened and closed at once, nothing is said
// on it.
#pragma once

#include <string_view>

namespace plat {

// An X display as DISPLAY names it: ":N" and "unix:N" (the abstract socket, then
// /tmp/.X11-unix/XN), "/path/to/socket:N", "host:N" (TCP port 6000 + N, waiting at most
// `timeout_ms`). A name this cannot read counts as reachable: the toolkit then decides.
bool x11_display_reachable(std::string_view display, int timeout_ms = 2000);
// A Wayland compositor's socket: `name` itself when absolute, else in `runtime_dir`.
bool wayland_display_reachable(std::string_view name, std::string_view runtime_dir);

}  // namespace plat
