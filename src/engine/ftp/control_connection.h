// The FTP control channel: sockets and their error texts, commands and replies, logon and the
// small command set. Every operation works on the FtpSession it is given (the control socket is
// its conn.ctrl_skt). The protocol calls give the whole reply as a value (FtpReply); the
// operations a front end calls give a Result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"
#include "platform/net/socket.h"

class FtpSession;

using plat::kNoSocket;
using plat::Socket;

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
  std::int16_t detecting = 0;      // offer reply lines to DetectHostTypeFromGreeting
  std::uint16_t timer_ticks = 0;   // blocking-call timer count
  std::uint32_t last_sent_ms = 0;  // tick of the last command sent (the keep-alive's idle time)
};

// One whole reply: its class (1-5, 0 when no valid reply came), its code (421 when the
// connection was lost, 0 when none) and its last line. `failure` says why no whole reply came
// (the command not sent, the connection lost, the wait cancelled or timed out); ok when one did.
struct FtpReply {
  int reply_class = 0;
  int code = 0;
  std::string text;
  Result failure;
};

// The result of an exchange: ok when the reply has the class expected (its code and text kept),
// the server's reply when it has another, or why no reply came.
Result FromReply(const FtpReply& reply, int expected_class = 2);

// Holds the connection's `busy` for one scope: another command waits, the cursor shows it.
class BusyScope {
 public:
  explicit BusyScope(ControlConnection& conn) : conn_(conn) { ++conn_.busy; }
  ~BusyScope() { --conn_.busy; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  ControlConnection& conn_;
};

// An address of either family and its port: the last address ConnectTcp tried (read by the data
// connection for a debug line) and the local end of the control connection after logon.
using ConnectAddress = plat::SockAddress;

// Forgets the firewall user and password of earlier logons (the command-line mode starts so).
void ClearFirewallLogonTexts(FtpSession& session);

// A command that holds CR, LF or NUL anywhere but at its end would put a second command on the
// control connection: such a text is never sent.
bool IsSafeCommandText(std::string_view text);

// Sockets and error texts.
// The log's text of a socket error, in the interface language.
std::string NetErrorText(plat::NetError error);
void LogNetError(const char* context, plat::NetError error);
// Connects a new socket; the address tried is kept in session.last_connect_address. The host
// is a name, an address, or "[IPv6 address]:port" (that port wins); every address a name has is
// tried in the resolver's order until one connects. On failure `why`, when given, says why.
Socket ConnectTcp(FtpSession& session, std::string_view host, std::uint16_t port,
                  std::string_view protocol, Result* why = nullptr);
// The connect attempts themselves, in the order given, each under the time-out.
Socket ConnectToAddresses(FtpSession& session, std::string_view host,
                          const std::vector<plat::SockAddress>& addrs, std::uint16_t port,
                          int protocol, bool stream, Result* why = nullptr);
Socket CloseSocket(Socket s);
// Closes `s`, first ending a blocking call in progress (the session is then `aborted`).
Socket CancelAndCloseSocket(FtpSession& session, Socket s);
// The one teardown of a connection: the data and listening sockets closed, then, when open, the
// control connection (after a QUIT unless `quit` is false), then no longer `connected`.
void CloseSessionSockets(FtpSession& session, bool quit = true);
// The blocking-call timer: every 5 s on the clock (platform/net/clock.h) that the calling thread
// spends in socket waits, they run a tick (plat::arm_wait_timer); the ticks count the profile's
// time-out down, and the last one cancels the waiting call.
void StartBlockingCallTimer(FtpSession& session);
void StopBlockingCallTimer(FtpSession& session);
void OnBlockingCallTimer(FtpSession& session);  // one tick

// One deadline, the profile's time-out, for everything read while it is held: a greeting after
// any number of 1xx replies, a reply read line by line. Each reply read has one anyway; nested
// holders share the outermost one.
class ReplyDeadline {
 public:
  explicit ReplyDeadline(FtpSession& session);
  ~ReplyDeadline();
  ReplyDeadline(const ReplyDeadline&) = delete;
  ReplyDeadline& operator=(const ReplyDeadline&) = delete;

 private:
  FtpSession& session_;
};

// Command and reply channel: a command out, its whole reply back.
FtpReply SendCommandReply(FtpSession& session, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
FtpReply SendCommandTextReply(FtpSession& session, std::string_view command);  // not a format
// SendCommandTextReply without reading the reply (the caller reads it next): ok when sent.
Result SendCommandOnly(FtpSession& session, std::string_view command);
// One line out as it is, not logged: ok when all of it went.
Result SendCommandLine(FtpSession& session, std::string text);
int SendAll(Socket s, const char* buf, int len);
// One reply line: its number (421 when the connection was lost) and text.
FtpReply ReadReplyLine(FtpSession& session);
// One whole reply: continuation lines and the lines of other codes after the first read through.
FtpReply ReadWholeReply(FtpSession& session);
void FlushControlConnection(FtpSession& session);
// The control connection is gone: closed, or its last reply was the loss of it (421).
bool ControlConnectionLost(const FtpSession& session);
// Why a wait of this session ended before its end: the time-out (the blocking-call timer or the
// reply deadline) or else a cancel.
Result AbortedResult(const FtpSession& session);
// A socket call that failed: a cancel or the time-out as above, else the network's error with
// what was being done ("the control connection: Connection reset").
Result NetFailure(const FtpSession& session, plat::NetError error, std::string_view doing);
// command 9033: aborted, cancelled, cancel call, flush
void CancelCurrentOperation(FtpSession& session);
// The calling thread's operation was stopped (a connection's Cancel, through its stop token), or
// SIGINT or SIGTERM came during a command-line run: the session is then `aborted` and
// `cancelled`, as after the Cancel command.
bool OperationStopped(FtpSession& session);
// An operation of the session waits for the server (its `busy` count), for a front end that
// runs the engine on its own thread.
bool SessionWaiting(const FtpSession& session);
// A close while an operation waits: `aborted` set, the sockets closed at once (the QUIT is
// refused because of it); false, with nothing done, when a close of the session runs already.
bool ForceCloseSession(FtpSession& session);
// After a cancelled operation the server may still owe replies (the transfer's, ABOR's, the
// rest of a reply cut short): a NOOP goes out and every reply before its own is read and
// dropped, so the next command reads its own reply. False when the connection is gone.
bool SettleControlConnection(FtpSession& session);

// Logon and commands. Logon connects with the session's profile (session.config()) and leaves
// the socket in session.conn.ctrl_skt; a failure says why (the connect, TLS, the server's refusal
// of USER or PASS, the user's cancel at a prompt). A password or account the profile lacks is
// asked for once and kept in the session for its later logons.
Result Logon(FtpSession& session);
// Logon, tried again while it fails, the profile's retries last (session.retries_left counts
// them down) and the user has not cancelled; the event loop gets a turn between tries. The last
// try's result.
Result LogonWithRetries(FtpSession& session);
// The small commands: ok when the server did it; its refusal, or why no reply came, otherwise.
Result ChangeRemoteDir(FtpSession& session, std::string_view dir);
// The current folder from the PWD reply.
ResultOf<std::string> PrintRemoteDir(FtpSession& session);
FtpReply EnterPassiveMode(FtpSession& session);
Result MakeRemoteDir(FtpSession& session, std::string_view name);
Result RemoveRemoteDir(FtpSession& session, std::string_view name);
Result DeleteRemoteFile(FtpSession& session, std::string_view name);
// RNFR, and RNTO once the server asks for it (350).
Result RenameRemoteFile(FtpSession& session, std::string_view from, std::string_view to);
// A command typed by the user: ok for any reply of class 1 to 3. LIST and NLST go through
// ListToFile.
Result SendQuote(FtpSession& session, std::string_view text);
// A listing command ("LIST -l") into the session's listing file; needs the transfer engine.
Result ListToFile(FtpSession& session, std::string_view command);
