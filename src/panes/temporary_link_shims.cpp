// TEMPORARY until transfer, listing, settingsdlg and foundation land: minimal definitions of the
// symbols declared in temporary_declarations.h so that the program links meanwhile.
#include "panes/temporary_declarations.h"

#include "ftp/control_connection.h"
#include "session/session_dialog.h"
#include "ui/control_ids.h"

// TEMPORARY until transfer lands
void DoDirList(plat::Hwnd hwnd, int) {
  plat::list_clear(plat::item(hwnd, ids::kRemoteDirList));
  plat::list_clear(plat::item(hwnd, ids::kRemoteFileList));
}
void FreeListingCache() {}
std::string g_remote_current_dir;
int RecvFile(const std::string&, const std::string&, char) { return 0; }
int SendFile(const std::string&, const std::string&, char) { return 0; }
std::string recvuniq(const std::string& remote_name) { return remote_name; }
void WriteTransferLogLine(bool, const std::string&, const std::string&, const std::string&,
                          const std::string&) {}
std::int16_t g_transfer_log_on = 0;
int RunCommandLine(plat::Hwnd, const std::string&) { return 0; }
// TEMPORARY until listing lands
RemoteCapabilities g_caps;
void ResetRemoteCapabilities() { g_caps = RemoteCapabilities{}; }
// TEMPORARY until settingsdlg lands
void RunOptionsDialog(plat::Hwnd) {}
int RunSessionDialog(plat::Hwnd, SessionProfile&) { return 1; }
// TEMPORARY until foundation lands
StartupState g_startup;
std::string g_listing_temp_file;
std::string g_view_temp_file;
void CloseMainWindow(plat::Hwnd hwnd) {
  plat::destroy_window(hwnd);
  plat::post_quit(0);
}
void PlayCue(int) {}
