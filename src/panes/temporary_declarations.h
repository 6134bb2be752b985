// TEMPORARY until the listing, transfer, mainwindow and foundation areas land: the few symbols
// of theirs that the panes, the connect command and the dispatcher call. Each line moves to the
// owner's header once it exists on main; the matching definitions are in temporary_link_shims.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

// listing cache and retrieval (transfer area)
void DoDirList(plat::Hwnd hwnd, int cached);
void FreeListingCache();
extern std::string g_remote_current_dir;   // from the last PWD
// transfer engine and received names (transfer area)
int RecvFile(const std::string& command, const std::string& local_path, char mode);
int SendFile(const std::string& command, const std::string& local_path, char mode);
std::string recvuniq(const std::string& remote_name);
void WriteTransferLogLine(bool send, const std::string& local_path, const std::string& host,
                          const std::string& remote_dir, const std::string& remote_name);
extern std::int16_t g_transfer_log_on;  // the program option "dolog"
int RunCommandLine(plat::Hwnd hwnd, const std::string& command_line);
// host capabilities (listing area)
struct RemoteCapabilitiesShim {
  bool can_delete = false, can_rename = false, can_rmd = false, can_mkd = false;
  bool use_cdup = true, probed = false;
};
extern RemoteCapabilitiesShim g_caps;
void ResetRemoteCapabilities();
// options (settingsdlg area)
void RunOptionsDialog(plat::Hwnd owner);
// start-up, closing and sound cues (foundation area, app/startup.h and app/sound_cues.h)
struct StartupState {
  std::string startup_dir;
};
extern StartupState g_startup;
extern std::string g_listing_temp_file;
extern std::string g_view_temp_file;
void CloseMainWindow(plat::Hwnd hwnd);
enum SoundCue { kCueConnect = 0, kCueComplete = 1, kCueError = 2 };
void PlayCue(int cue);
