// Control ids and command numbers of the main window.
#pragma once

namespace ids {
// Lists and mask edits
constexpr int kLocalDirList = 924;
constexpr int kLocalFileList = 927;
constexpr int kRemoteDirList = 929;
constexpr int kRemoteFileList = 931;
// After the session dialog is confirmed, ConnectOnce overwrites both mask fields with the chosen
// profile's masks.
constexpr int kLocalMask = 926;
constexpr int kRemoteMask = 930;
// Transfer arrows
constexpr int kSendFiles = 939;  // "-->"
constexpr int kRecvFiles = 940;  // "<--"
// Pane buttons: local / remote
constexpr int kLocalChgDir = 933, kRemoteChgDir = 934;
// In each of these button pairs the remote id is the local one plus 1, here 935 and 936. The lists
// and masks above don't keep that step: 924 goes with 929, 926 with 930.
constexpr int kLocalMkDir = 935, kRemoteMkDir = 936;
constexpr int kLocalRmDir = 937, kRemoteRmDir = 938;
constexpr int kLocalView = 941, kRemoteView = 942;
// Lies outside the 933 to 950 block of the other pane buttons, so a range test on that block would
// miss this pair.
constexpr int kLocalExec = 9045, kRemoteExec = 9046;
constexpr int kLocalRename = 947, kRemoteRename = 948;
constexpr int kLocalDelete = 945, kRemoteDelete = 946;
constexpr int kLocalRefresh = 943, kRemoteRefresh = 944;
constexpr int kLocalDirInfo = 949, kRemoteDirInfo = 950;
// Mode buttons
constexpr int kModeAscii = 1851;
constexpr int kModeBinary = 1852;
constexpr int kModeAuto = 1853;
// Main buttons
constexpr int kConnect = 9000;
constexpr int kCancel = 9033;
constexpr int kLogWindow = 9047;
constexpr int kHelp = 9041;
constexpr int kOptions = 5130;
constexpr int kAbout = 9037;
constexpr int kExit = 9042;
// Posted / menu commands
constexpr int kShowMode = 8100;
constexpr int kCommandLineTransfer = 7654;
// Logs on like kConnect but fetches no first listing, because ConnectOnce sets its list flag for
// kConnect alone.
constexpr int kMenuConnect = 1320;
constexpr int kMenuClose = 1321;
constexpr int kMenuNewWindow = 1322;  // also Ctrl+N
constexpr int kMenuShowLog = 5557;
constexpr int kMenuOptions = 9036;
constexpr int kMenuAbout = 1500;
constexpr int kMenuAssociate = 1601;
constexpr int kMenuCwd = 1301;
constexpr int kMenuPwd = 1309;
constexpr int kMenuHelpCmd = 1303;
constexpr int kMenuSyst = 1304;
constexpr int kMenuSite = 1305;
constexpr int kMenuQuote = 1310;
constexpr int kMenuList = 1306;
constexpr int kMenuNlst = 1308;
constexpr int kMenuRetr = 1311;
constexpr int kMenuStor = 1314;
}  // namespace ids
