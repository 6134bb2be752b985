// Templates and control ids of the extension list dialog "DLG_EXTENSIONS" and the session
// options dialog "DLG_SES_OPTIONS".
#pragma once

#include "platform/qt/dialog.h"

namespace ext_ids {
// 954 and 955 also occur in the session and advanced dialogs, for the comment and the remote mask,
// so use them only with this dialog's handle.
constexpr int kEntry = 954;
constexpr int kList = 955;
constexpr int kAdd = 128;
constexpr int kDelete = 945;
constexpr int kLeave = 1;
constexpr int kHelp = 9041;
}  // namespace ext_ids

namespace sesopt_ids {
constexpr int kHostType = 107;
constexpr int kDoUpdate = 834;
constexpr int kHash = 5040;
constexpr int kPasv = 836;
constexpr int kSortLbx = 908;
// In the advanced dialog 118 is the firewall port field, while here it is a check box.
constexpr int kFirewall = 118;
// The four modes run from 1851 to 1854 without a gap; 1855 is unused, and the link radios start a
// new set at 1856.
constexpr int kModeAscii = 1851;
constexpr int kModeBinary = 1852;
constexpr int kModeL8 = 1853;
constexpr int kModeAuto = 1854;
constexpr int kLinkDir = 1856;
constexpr int kLinkFile = 1857;
constexpr int kStou = 5100;
constexpr int kRecu = 5090;
constexpr int kPrompt = 5050;
constexpr int kSoundNone = 1860;
constexpr int kSoundBeeps = 1861;
constexpr int kSoundWave = 1862;
constexpr int kSave = 1;
constexpr int kCancel = 2;
constexpr int kSaveDefault = 953;
constexpr int kHelp = 9041;
}  // namespace sesopt_ids

const plat::DialogTemplate& ExtensionsDialogTemplate();
const plat::DialogTemplate& SessionOptionsDialogTemplate();
