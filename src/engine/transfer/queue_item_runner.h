// One queue item run to its end on one logged-on session: a folder made (mkdir, or MKD with the
// folders above the top of a tree), a file received or sent after the target-exists choice.
#pragma once

#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_queue.h"

class FtpSession;

// `mode` is used for items that carry none ('A', 'I' or 'L').
QueueOutcome RunQueueItem(FtpSession& session, const QueueItem& item, ExistsPolicy& policy,
                          char mode);
// What the local file system says of a path (a link is not followed).
FileFacts LocalFileFacts(const std::string& path);
