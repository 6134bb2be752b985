// What one connection was opened with: the profile, and the program's settings with that
// profile's two-level keys applied. The front end makes one when it connects (and a new one when
// the user changes an option); the engine only reads it, so two connections with different
// profiles or settings keep apart, and a queue worker's thread reads a copy no one writes.
#pragma once

#include <memory>

#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"

struct ConnectionConfig {
  SessionProfile profile;    // as the connection was opened with (the password in memory)
  ProgramSettings settings;  // with the profile's two-level keys applied
};

using ConnectionConfigPtr = std::shared_ptr<const ConnectionConfig>;

inline ConnectionConfigPtr MakeConnectionConfig(SessionProfile profile, ProgramSettings settings) {
  return std::make_shared<const ConnectionConfig>(
      ConnectionConfig{std::move(profile), std::move(settings)});
}

// The configuration of a session that was given none: every field at its default.
const ConnectionConfig& DefaultConnectionConfig();
