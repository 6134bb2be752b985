// The configuration one connection was opened with: the profile (its password included, in
// memory) and the program's settings with this profile's two-level keys applied. A snapshot:
// the connection never writes through it.
#pragma once

#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"

struct ConnectionConfig {
  SessionProfile profile;
  ProgramSettings settings;
};
