/*
 * Hands out one shared, default-built configuration, created on first use.
 */
#include "engine/session/connection_config.h"

const ConnectionConfig& DefaultConnectionConfig() {
  static const ConnectionConfig defaults;
  return defaults;
}
