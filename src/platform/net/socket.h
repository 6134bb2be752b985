// TCP sockets (IPv4 and IPv6) with the old blocking-call model: every "blocking" call is a poll()
// loop on a non-blocking socket that pumps the event loop between short waits, so painting, Cancel
// and timers run meanwhile. cancel_blocking_call() makes the waiting call fail with kWsaEIntr.
// Errors are reported with the WinSock numbers below (errno and resolver results mapped onto them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/socket_address.h"

namespace plat {

using Socket = int;  // -1 = none
constexpr Socket kNoSocket = -1;

enum WsaError : int {
  kWsaEIntr = 10004,
  kWsaEBadF = 10009,
  kWsaEAcces = 10013,
  kWsaEFault = 10014,
  kWsaEInval = 10022,
  kWsaEMFile = 10024,
  kWsaEWouldBlock = 10035,
  kWsaEInProgress = 10036,
  kWsaEAlready = 10037,
  kWsaENotSock = 10038,
  kWsaEDestAddrReq = 10039,
  kWsaEMsgSize = 10040,
  kWsaEProtoType = 10041,
  kWsaENoProtoOpt = 10042,
  kWsaEProtoNoSupport = 10043,
  kWsaESocktNoSupport = 10044,
  kWsaEOpNotSupp = 10045,
  kWsaEPfNoSupport = 10046,
  kWsaEAfNoSupport = 10047,
  kWsaEAddrInUse = 10048,
  kWsaEAddrNotAvail = 10049,
  kWsaENetDown = 10050,
  kWsaENetUnreach = 10051,
  kWsaENetReset = 10052,
  kWsaEConnAborted = 10053,
  kWsaEConnReset = 10054,
  kWsaENoBufs = 10055,
  kWsaEIsConn = 10056,
  kWsaENotConn = 10057,
  kWsaEShutdown = 10058,
  kWsaETimedOut = 10060,
  kWsaEConnRefused = 10061,
  kWsaEHostDown = 10064,
  kWsaEHostUnreach = 10065,
  kWsaSysNotReady = 10091,
  kWsaVerNotSupported = 10092,
  kWsaNotInitialised = 10093,
  kWsaHostNotFound = 11001,
  kWsaTryAgain = 11002,
  kWsaNoRecovery = 11003,
  kWsaNoData = 11004,
};

// Socket layer start: a real check of the network stack. Fills `description` with the banner
// text; returns 0 or a WsaError code.
int sock_startup(std::string& description);
void sock_cleanup();

// Error of the last failed call on this thread (WsaError number).
int sock_last_error();

// Name lookup of both families: every address in the resolver's order (no family asked for),
// repeats dropped, ports 0. A literal address gives itself. False with sock_last_error() set
// when the name has none.
bool resolve_host_addresses(std::string_view name, std::vector<SockAddress>& addrs);
// Protocol number by name ("tcp" 6, "udp" 17); -1 when unknown.
int protocol_number(std::string_view name);

Socket sock_create(bool stream, int protocol);  // IPv4
Socket sock_create(AddressFamily family, bool stream, int protocol);
// The blocking calls: cancellable, pumping events while they wait. An IPv4 address on an IPv6
// socket is used in its mapped form (::ffff:1.2.3.4); addresses read back are given in plain
// IPv4 form again.
bool sock_connect(Socket s, const SockAddress& to);
// The same in two halves, so other work can go on while the connection is being made: start
// (true when connected or on its way), then finish (waits like sock_connect).
bool sock_connect_start(Socket s, const SockAddress& to);
bool sock_connect_finish(Socket s);
Socket sock_accept(Socket listener, SockAddress& peer);
int sock_send(Socket s, const void* buf, int len);         // bytes sent or -1
int sock_send_urgent(Socket s, const void* buf, int len);  // out-of-band (MSG_OOB)
int sock_recv(Socket s, void* buf, int len);               // bytes, 0 at end, -1 on error
// Not blocking:
bool sock_bind(Socket s, const SockAddress& addr);
bool sock_local_address(Socket s, SockAddress& addr);
bool sock_peer_address(Socket s, SockAddress& addr);
bool sock_listen(Socket s, int backlog);
bool sock_set_reuse_address(Socket s, bool on);
bool sock_set_buffer_sizes(Socket s, int recv_bytes, int send_bytes);
bool sock_set_oob_inline(Socket s, bool on);  // SO_OOBINLINE
// The next sock_close resets the connection (RST) instead of ending it in order: the peer sees
// a connection cut short, not a whole stream.
bool sock_set_reset_on_close(Socket s);
bool sock_close(Socket s);
// Readability test; timeout_ms 0 = poll once.
bool sock_readable(Socket s, int timeout_ms);

// What a wait does between its poll slices: the front end installs its event pump, so painting,
// Cancel and timers run while a call waits. Without one the wait only polls.
using WaitPump = void (*)();
void set_wait_pump(WaitPump pump);
// A pump for the calling thread only (a transfer worker's thread, which has no event loop: it
// checks its cancel flag and its time-out there); the program's pump never runs on such a thread.
void set_thread_wait_pump(WaitPump pump);

// The blocking call in progress on the calling thread (at most one per nesting level) and its
// cancellation.
bool is_blocking();
void cancel_blocking_call();

}  // namespace plat
