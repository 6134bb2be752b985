// Template of the dialog that asks what to do with a target that exists, "DLG_TARGET_EXISTS".
#pragma once

#include "platform/qt/dialog.h"

namespace res {
constexpr int kExistsTargetName = 201;
constexpr int kExistsSourceFacts = 202;
constexpr int kExistsTargetFacts = 203;
// The five choices, in the order of ExistsChoice.
constexpr int kExistsFirstChoice = 211;
constexpr int kExistsApplyAll = 220;
const plat::DialogTemplate& TargetExistsDialogTemplate();
}  // namespace res
