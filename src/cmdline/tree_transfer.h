// Command-line transfers of whole folders (-r): the summary line and the exit status of a run.
#pragma once

#include <cstdint>
#include <string>

#include "engine/transfer/transfer_queue.h"

// "tree: 12 files, 34567 bytes in 1.2 secs (27.04 KBps, 10.0 files/s), 0 failed" (", 2 skipped"
// and ", 1 cancelled" when there were such files; folders not made count as failures).
std::string TreeSummaryLine(const QueueSummary& summary, std::uint32_t elapsed_ms,
                            bool bytes_per_second);
// 0 only when every file and folder of the queue succeeded (or was skipped by choice).
int TreeExitStatus(const QueueSummary& summary);

struct CommandLineRequest;
class RemoteFileSystem;
// Runs a -r transfer on the logged-on connection, on its thread: reads the remote tree (LIST in
// each folder) or the local one, queues it, and runs the queue. Returns the exit status (0 only
// when every file succeeded) and logs (and prints) the summary line. A stop of the calling
// thread's operation (a Cancel), like SIGINT or SIGTERM, starts nothing more and ends the
// running files as cancelled.
int RunTreeTransfer(const CommandLineRequest& request, RemoteFileSystem& fs,
                    const std::string& local_root);
