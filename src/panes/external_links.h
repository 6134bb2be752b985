// The other areas' headers that the panes, the connect command and the dispatcher use.
#pragma once

#include "app/sound_cues.h"
#include "app/startup.h"
#include "cmdline/command_line.h"
#include "listing/host_types.h"
#include "listing/listing_cache.h"
#include "log/transfer_log.h"
#include "transfer/received_names.h"
#include "transfer/transfer_engine.h"
#include "ui/options_dialogs.h"
