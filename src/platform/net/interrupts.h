// SIGINT and SIGTERM during a run that nobody watches in a window (a command-line transfer). The
// first one is only noted: every wait of the socket layer then fails as a cancelled one does
// (NetError::kCancelled), on every thread, and the pumps of the engine's hosts cancel the operation
// they serve, so the run unwinds through its ordinary cancel path, keeps its partial files and
// ends. A second signal ends the process at once.
#pragma once

namespace plat {

// From now on, until release_interrupts().
void catch_interrupts();
// The default actions again; a signal that came stays noted.
void release_interrupts();
// The signal that came (SIGINT or SIGTERM), 0 when none did.
int interrupted();

}  // namespace plat
