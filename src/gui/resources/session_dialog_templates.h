// Templates and control ids of the session dialog "DLG_HOST" and the advanced-connection
// dialog "DLG_ADV_CONNECT".
#pragma once

#include "platform/qt/dialog.h"

namespace host_ids {
constexpr int kName = 105;  // drop-down combo of profile names
constexpr int kDelete = 102;
constexpr int kSave = 101;
constexpr int kNew = 103;
constexpr int kHost = 106;
constexpr int kHostType = 107;
constexpr int kUser = 108;
constexpr int kPassword = 109;
constexpr int kAccount = 119;
constexpr int kRemoteDir = 110;
constexpr int kLocalDir = 832;
constexpr int kComment = 954;
constexpr int kAnonymous = 111;
constexpr int kSavePassword = 113;
constexpr int kAutoSave = 837;
constexpr int kAdvanced = 913;
constexpr int kHelp = 9041;
}  // namespace host_ids

namespace adv_ids {
constexpr int kRetries = 835;
constexpr int kTimeout = 4040;
constexpr int kPort = 117;
constexpr int kInitCmd = 909;
constexpr int kLocalMask = 2408;
constexpr int kRemoteMask = 955;
constexpr int kPassive = 836;
constexpr int kUseFirewall = 120;
constexpr int kEncryption = 121;       // drop-down list of the TLS modes
constexpr int kMachineListings = 122;  // listings from MLSD when offered
constexpr int kFwHost = 106;
constexpr int kFwUser = 108;
constexpr int kFwPassword = 109;
constexpr int kFwPort = 118;
constexpr int kFwTypeFirst = 901;  // 901-904: firewall types 0-3
constexpr int kFwTypeLast = 904;
constexpr int kFwSavePassword = 113;
constexpr int kHelp = 9041;
}  // namespace adv_ids

const plat::DialogTemplate& HostDialogTemplate();
const plat::DialogTemplate& AdvancedConnectDialogTemplate();
