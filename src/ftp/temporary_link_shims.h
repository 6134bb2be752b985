// TEMPORARY until listing lands: the host-type hook and the capability record that live in
// listing/host_types.h. TEMPORARY until transfer / cmdline land: the two resets that Logon does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using HostType = std::uint16_t;

struct RemoteCapabilities {
  std::int16_t can_mkd = 0;
  std::int16_t can_rmd = 0;
  std::int16_t can_rename = 0;
  std::int16_t can_delete = 0;
  std::int16_t use_cdup = 1;
  std::int16_t probed = 0;
};
extern RemoteCapabilities g_caps;
void ResetRemoteCapabilities();
HostType DetectHostTypeFromGreeting(std::string_view line);
// What the shim hook was given, so tests can see that the hook is called.
extern std::vector<std::string> g_shim_detect_lines;

inline void ResetServerType() {}            // transfer: a new connection starts in TYPE A
inline void ResetCommandLineRetries() {}    // cmdline: remaining retries to 0
