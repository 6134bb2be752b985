// TEMPORARY until listing lands its definitions: what the shim of the greeting hook was given,
// so tests can see that the hook is called. TEMPORARY until transfer / cmdline land: the two
// resets that Logon does.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> g_shim_detect_lines;

inline void ResetServerType() {}          // transfer: a new connection starts in TYPE A
inline void ResetCommandLineRetries() {}  // cmdline: remaining retries to 0
