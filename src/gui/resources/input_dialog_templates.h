// Templates of the shared input dialogs "DLG_INPUT", "DLG_INPUT1", "DLG_INPUT_PASSWORD" and of
// the about box "DLG_ABOUT", with their control ids.
#pragma once

#include "platform/qt/dialog.h"

namespace input_ids {
constexpr int kPrompt = 3010;
constexpr int kEntry = 3020;
constexpr int kHistory = 2405;  // "DLG_INPUT1": edit line with the drop-down of directories
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kHelp = 9041;
}  // namespace input_ids

namespace about_ids {
constexpr int kPicture = 951;
constexpr int kNotice = 920;
constexpr int kVersion = 921;
constexpr int kEnvironment = 919;
constexpr int kMemory = 914;
constexpr int kCoprocessor = 916;
constexpr int kDisk = 918;
constexpr int kOk = 1;
}  // namespace about_ids

const plat::DialogTemplate& InputDialogTemplate();         // "DLG_INPUT"
const plat::DialogTemplate& PasswordDialogTemplate();      // "DLG_INPUT_PASSWORD"
const plat::DialogTemplate& HistoryInputDialogTemplate();  // "DLG_INPUT1"
const plat::DialogTemplate& AboutDialogTemplate();         // "DLG_ABOUT"
