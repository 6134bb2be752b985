// The dialog that asks what to do with a queued file whose target exists: overwrite, overwrite
// if newer or of another size, resume, rename, skip, and "apply to all in this queue".
#pragma once

#include <string>

#include "engine/transfer/target_exists.h"
#include "platform/qt/window.h"

// Cancel (or Escape) answers `cancelled`: the queue stops.
ExistsAnswer AskTargetExists(plat::Hwnd owner, const ExistsQuestion& question);
// "12345 bytes, 2026-12-24 06:46" (local time); the parts that are not known are left out.
std::string FileFactsText(const FileFacts& facts);
