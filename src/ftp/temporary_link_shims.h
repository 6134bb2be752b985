// TEMPORARY until cmdline lands its retries reset: the host types, capabilities and the server
// type reset now come from their owners' headers.
#pragma once

#include "listing/host_types.h"
#include "transfer/transfer_engine.h"

inline void ResetCommandLineRetries() {}    // cmdline: remaining retries to 0
