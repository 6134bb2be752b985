// A remote folder tree as queue items for receiving: MLSD (or LIST) in each folder on the given
// session, read with the host type's rules (links are listed as files, so a link to a folder
// above is never walked into); the folders first, each after the one it is in. The session's
// current folder changes on the way.
//
// `local_root` is the destination, the folder the tree's top becomes; every item carries it
// (QueueItem::local_root). Each listed name becomes a local name inside its folder through
// TreeEntryLocalPath, or an item added as failed with the reason; so does a folder more than 64
// levels below the top ("too deep").
#pragma once

#include <string>

#include "engine/transfer/transfer_queue.h"

class FtpSession;

void AddRemoteTree(TransferQueue& queue, FtpSession& session, const std::string& remote_root,
                   const std::string& local_root, char mode);
