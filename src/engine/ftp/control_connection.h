// The FTP control channel: sockets and their error texts, commands and replies, logon and the
// small command set. Every command operation returns the reply class (1-5, or 0 when no valid
// reply came); the full code stays in g_conn.reply_code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/socket.h"
#include "platform/qt/window.h"

struct SessionProfile;

using plat::kNoSocket;
using plat::Socket;

constexpr int kBlockingTimerId = 20;
constexpr int kBlockingTimerPeriodMs = 5000;
constexpr int kReplyLineSize = 2048;
constexpr int kReplyRecvChunk = 82;
constexpr int kReplyLineCut = 942;

struct ControlConnection {
  Socket ctrl_skt = kNoSocket;
  Socket data_skt = kNoSocket;
  Socket listen_skt = kNoSocket;
  std::int16_t connected = 0;
  std::int16_t busy = 0;
  std::int16_t aborted = 0;
  std::int16_t cancelled = 0;
  std::int16_t reply_code = 0;
  std::string reply_line;  // last line read, trailing blanks, tabs, CR, LF removed
  std::string pending;     // input received after the end of the last line
  bool has_pending = false;
  std::int16_t reply_depth = 0;
  std::int16_t detecting = 0;     // offer reply lines to DetectHostTypeFromGreeting
  std::uint16_t timer_ticks = 0;  // blocking-call timer count
};

extern ControlConnection g_conn;
void ResetControlConnection();  // for tests (also forgets the firewall password typed)

// An address of either family and its port: the last address ConnectTcp tried (read by the data
// connection for a debug line) and the local end of the control connection after logon.
using ConnectAddress = plat::SockAddress;
extern ConnectAddress g_last_connect_address;
extern ConnectAddress g_control_local_address;

// The firewall password typed at a prompt, used again for later logons of the same run.
extern std::string g_firewall_password;
// Forgets the firewall user and password of earlier logons (the command-line mode starts so).
void ClearFirewallLogonTexts();

// A command that holds CR, LF or NUL anywhere but at its end would put a second command on the
// control connection: such a text is never sent.
bool IsSafeCommandText(std::string_view text);

// The window that owns timer 20 (the main window); set by the main window at creation.
extern plat::Hwnd g_timer_window;

// Sockets and error texts.
std::string WinsockErrorText(int code);
void LogWinsockError(const char* context, int code);
// The host is a name, an address, or "[IPv6 address]:port" (that port wins); every address the
// name has is tried in the resolver's order until one connects.
Socket ConnectTcp(std::string_view host, std::uint16_t port, std::string_view protocol);
// The connect attempts themselves, in the order given, each under the time-out.
Socket ConnectToAddresses(std::string_view host, const std::vector<plat::SockAddress>& addrs,
                          std::uint16_t port, int protocol, bool stream);
Socket CloseSocket(Socket s);
Socket CancelAndCloseSocket(Socket s);
void StartBlockingCallTimer(plat::Hwnd window, int timer_id);
void StopBlockingCallTimer();
void OnBlockingCallTimer();  // timer 20 tick, called by the main window

// One deadline, the profile's time-out, for everything read while it is held: a greeting after
// any number of 1xx replies, a reply read line by line. Each reply read has one anyway; nested
// holders share the outermost one.
class ReplyDeadline {
 public:
  ReplyDeadline();
  ~ReplyDeadline();
  ReplyDeadline(const ReplyDeadline&) = delete;
  ReplyDeadline& operator=(const ReplyDeadline&) = delete;
};

// Command and reply channel.
int SendCommand(Socket s, const char* format, ...) __attribute__((format(printf, 2, 3)));
int SendCommandText(Socket s, std::string_view command);  // the text is not a format
// SendCommandText without reading the reply (the caller reads it next): 1 when sent, else 0.
int SendCommandOnly(Socket s, std::string_view command);
int SendCommandLine(Socket s, std::string text);
int SendAll(Socket s, const char* buf, int len);
int ReadReplyLine(Socket s);
int ReadReply(Socket s);
int FlushControlConnection(Socket s);
void CancelCurrentOperation();  // command 9033: aborted, cancelled, cancel call, flush

// Logon and commands.
Socket Logon(SessionProfile& profile);
int ChangeRemoteDir(Socket s, std::string_view dir);
int PrintRemoteDir(Socket s);
int EnterPassiveMode(Socket s);
int MakeRemoteDir(Socket s, std::string_view name);
int RemoveRemoteDir(Socket s, std::string_view name);
int DeleteRemoteFile(Socket s, std::string_view name);
int SendQuote(Socket s, std::string_view text);
int ListToFile(Socket s, std::string_view command);  // needs the transfer engine
