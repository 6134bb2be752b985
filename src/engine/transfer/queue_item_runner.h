// One queue item run to its end on one logged-on session: a folder made (mkdir, or MKD with the
// folders above the top of a tree), a file received or sent after the target-exists choice.
#pragma once

#include <functional>
#include <optional>

#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_engine.h"
#include "engine/transfer/transfer_queue.h"

class FtpSession;

// What to do with a target that exists; nullopt stops the queue (the item is cancelled).
using ExistsChooser = std::function<std::optional<ExistsChoice>(const ExistsQuestion&)>;
// `mode` is used for items that carry none ('A', 'I' or 'L').
// `base`: the options every transfer of the run starts from (the listing's size is the item's).
QueueOutcome RunQueueItem(FtpSession& session, const QueueItem& item, const ExistsChooser& choose,
                          char mode, const TransferOptions& base = {});
QueueOutcome RunQueueItem(FtpSession& session, const QueueItem& item, ExistsPolicy& policy,
                          char mode);
// What the local file system says of a path (a link is not followed).
FileFacts LocalFileFacts(const std::string& path);
