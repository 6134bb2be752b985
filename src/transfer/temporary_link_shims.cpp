// TEMPORARY until platform, ftp, foundation, listing, mainwindow, sessions and panes land: weak
// do-nothing stand-ins so the transfer area links and its unit tests run. The real definitions
// override these; delete each group once main has it.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftp/control_connection.h"
#include "listing/host_types.h"
#include "platform/dialog.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "platform/window.h"
#include "session/session_profile.h"

// Lets code that calls other areas link by giving each call a body that returns at once. Nothing
// is drawn, sent or opened, and reference parameters are left unwritten. A strong definition
// replaces a stub only if its mangled name matches, so parameter types must agree exactly with the
// real function. A stub already satisfies the linker, so a strong definition inside a static
// library is not pulled in on its account.
#define KORVEL_SHIM __attribute__((weak))

// TEMPORARY until platform lands
namespace plat {
KORVEL_SHIM Hwnd item(Hwnd, int) { return kNoWindow; }
KORVEL_SHIM void list_clear(Hwnd) {}
KORVEL_SHIM int list_add(Hwnd, std::string_view, long) { return -1; }
// Answers as if the user had pressed OK, unlike InputText below, which answers as if the user had
// cancelled.
KORVEL_SHIM int message_box(Hwnd, std::string_view, std::string_view, unsigned) { return kIdOk; }
// Stays 0 even after another socket stub has reported failure, so no error code explains that
// failure.
KORVEL_SHIM int sock_last_error() { return 0; }
KORVEL_SHIM std::string inet_ntoa(std::uint32_t) { return "0.0.0.0"; }
KORVEL_SHIM std::uint32_t inet_addr(std::string_view) { return kInaddrNone; }
KORVEL_SHIM int sock_send_urgent(Socket, const void*, int) { return -1; }
KORVEL_SHIM bool sock_readable(Socket, int) { return false; }
// The address and port are not set; a caller may use them only after a true result.
KORVEL_SHIM bool sock_peer_address(Socket, std::uint32_t&, std::uint16_t&) { return false; }
KORVEL_SHIM bool sock_local_address(Socket, std::uint32_t&, std::uint16_t&) { return false; }
// Reports an error with -1, as 0 from a receive call conventionally means that the peer closed the
// connection.
KORVEL_SHIM int sock_recv(Socket, void*, int) { return -1; }
KORVEL_SHIM bool sock_listen(Socket, int) { return false; }
KORVEL_SHIM Socket sock_create(bool, int) { return kNoSocket; }
KORVEL_SHIM bool sock_close(Socket) { return false; }
KORVEL_SHIM bool sock_bind(Socket, std::uint32_t, std::uint16_t) { return false; }
KORVEL_SHIM Socket sock_accept(Socket, std::uint32_t&, std::uint16_t&) { return kNoSocket; }
KORVEL_SHIM void invalidate(Hwnd) {}
KORVEL_SHIM void Canvas::fill_rect(const Rect&, Color) {}
KORVEL_SHIM void Canvas::text(int, int, std::string_view, FontId, Color) {}
KORVEL_SHIM Size Canvas::size() const { return {}; }
KORVEL_SHIM Rect window_rect(Hwnd) { return {}; }
KORVEL_SHIM int text_width(FontId, std::string_view) { return 0; }
KORVEL_SHIM FontMetrics font_metrics(FontId) { return {}; }
KORVEL_SHIM std::string temp_file_name(std::string_view) { return {}; }
KORVEL_SHIM void show_window(Hwnd, ShowCmd) {}
KORVEL_SHIM void set_window_rect(Hwnd, const Rect&) {}
KORVEL_SHIM void set_item_text(Hwnd, int, std::string_view) {}
KORVEL_SHIM bool set_current_dir(const std::string&) { return false; }
KORVEL_SHIM void enable(Hwnd, bool) {}
// The dialog procedure is never called, so no code that depends on its messages runs.
KORVEL_SHIM Hwnd create_dialog(const DialogTemplate&, Hwnd, DialogProc) { return kNoWindow; }
KORVEL_SHIM std::string current_dir() { return {}; }
}  // namespace plat

// TEMPORARY until ftp lands
KORVEL_SHIM plat::Hwnd g_timer_window = plat::kNoWindow;
KORVEL_SHIM Socket CancelAndCloseSocket(Socket) { return kNoSocket; }
// The socket passed in is not closed; the caller just gets kNoSocket back.
KORVEL_SHIM Socket CloseSocket(Socket) { return kNoSocket; }
KORVEL_SHIM int SendCommand(Socket, const char*, ...) { return 0; }
KORVEL_SHIM int SendCommandText(Socket, std::string_view) { return 0; }
KORVEL_SHIM void LogWinsockError(const char*, int) {}
KORVEL_SHIM std::string WinsockErrorText(int) { return {}; }
KORVEL_SHIM void StartBlockingCallTimer(plat::Hwnd, int) {}
KORVEL_SHIM void StopBlockingCallTimer() {}
// 0 cannot be mistaken for an FTP reply code, which has three digits and begins with 1 to 5.
KORVEL_SHIM int ReadReply(Socket) { return 0; }
KORVEL_SHIM int SendAll(Socket, const char*, int) { return 0; }
KORVEL_SHIM int PrintRemoteDir(Socket) { return 0; }
// The profile comes by reference but is left unchanged.
KORVEL_SHIM Socket Logon(SessionProfile&) { return kNoSocket; }
KORVEL_SHIM int EnterPassiveMode(Socket) { return 0; }
KORVEL_SHIM Socket ConnectTcp(std::string_view, std::uint16_t, std::string_view) {
  return kNoSocket;
}
KORVEL_SHIM void CancelCurrentOperation() {}
// Returns the stored text undecoded, so a test linked with this stub sees exactly what it put in.
KORVEL_SHIM std::string DecodePassword(const std::string&, const std::string& stored) {
  return stored;
}

// TEMPORARY until foundation lands
KORVEL_SHIM std::string prompt_text;
KORVEL_SHIM std::string input_text;
KORVEL_SHIM int input_help_topic = 0;
KORVEL_SHIM void PlayCue(int) {}
// The string behind the pointer is not touched, so a caller's initial text survives the cancel.
KORVEL_SHIM int InputText(std::string*, const char*, ...) { return plat::kIdCancel; }
KORVEL_SHIM void CentreDialog(plat::Hwnd) {}

// TEMPORARY until mainwindow lands
KORVEL_SHIM plat::Hwnd g_main_window = plat::kNoWindow;
KORVEL_SHIM plat::Hwnd MainWindowControl(int) { return plat::kNoWindow; }

// TEMPORARY until sessions lands
KORVEL_SHIM void UpdateButtonStates(plat::Hwnd) {}

// TEMPORARY until panes lands
KORVEL_SHIM std::uint32_t listed_size = 0;

// TEMPORARY until listing lands
KORVEL_SHIM RemoteCapabilities g_caps;
KORVEL_SHIM int ProbeRemoteHost(plat::Socket) { return 0; }
KORVEL_SHIM void ParseListing(const std::string&) {}
