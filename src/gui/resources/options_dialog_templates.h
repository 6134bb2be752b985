// Templates and control ids of the options hub "DLG_OPTIONS" and the program options dialog
// "DLG_PROG_OPTIONS".
#pragma once

#include "platform/qt/dialog.h"

namespace opt_ids {
constexpr int kProgramOptions = 915;
constexpr int kSessionOptions = 917;
constexpr int kExtensions = 129;
constexpr int kAssociations = 130;
constexpr int kSaveDirNames = 911;
constexpr int kSavePlacement = 128;
// Ids have to be unique within one dialog, not across dialogs: 1 is the leave button here and the
// save button in prog_ids.
constexpr int kLeave = 1;
constexpr int kHelp = 9041;
}  // namespace opt_ids

namespace prog_ids {
constexpr int kLayout = 907;
constexpr int kBonTop = 912;
constexpr int kLongDir = 833;
constexpr int kAutoSave = 837;
constexpr int kVrfyDel = 952;
constexpr int kAutoStart = 5120;
constexpr int kVerbose = 5110;
constexpr int kViewer = 3020;
constexpr int kMailAddr = 5250;
constexpr int kLogFile = 2406;
constexpr int kDoLog = 2407;
constexpr int kDblClkTransfer = 125;
constexpr int kDblClkView = 126;
constexpr int kDblClkNothing = 127;
// The session options dialog gives 1851 and 1852 to its ASCII and Binary radios, so these numbers
// mean something only together with the handle of their dialog.
constexpr int kRateBits = 1851;
constexpr int kRateBytes = 1852;
constexpr int kRecvBlock = 958;
constexpr int kSendBlock = 959;
constexpr int kKeepAlive = 2415;  // KEEPALIVE seconds, 0 = off
constexpr int kFontFirst = 131;   // 131-135: FONT 0-4
// Equals kFontFirst + 4, the last radio made by the template's font loop; it has to follow when
// kFontFirst or the number of fonts changes.
constexpr int kFontCustom = 135;
constexpr int kScale = 2403;
constexpr int kLanguageFirst = 2410;  // 2410-2412: LANGUAGE 0-2 (locale, Chinese, English)
constexpr int kSave = 1;
constexpr int kCancel = 2;
constexpr int kHelp = 9041;
}  // namespace prog_ids

const plat::DialogTemplate& OptionsDialogTemplate();
const plat::DialogTemplate& ProgramOptionsDialogTemplate();
