// Template of the association dialog "DLG_ASSOCIATE".
#pragma once

#include "platform/qt/dialog.h"

namespace res {
constexpr int kAssocExtension = 121;
constexpr int kAssocProgram = 122;
constexpr int kAssocBrowse = 123;
constexpr int kAssocHelp = 9041;
const plat::DialogTemplate& AssociateDialogTemplate();
}  // namespace res
