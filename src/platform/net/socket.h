// TCP sockets (IPv4 and IPv6) with the old blocking-call model: every "blocking" call is a poll()
// loop on a non-blocking socket that pumps the event loop between short waits, so painting, Cancel
// and timers run meanwhile. cancel_blocking_call() makes the waiting call fail with
// NetError::kCancelled. Errors are NetError values (errno and resolver results mapped onto them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/socket_address.h"

namespace plat {

using Socket = int;  // -1 = none
constexpr Socket kNoSocket = -1;

// Why a socket call failed. Each value is the WinSock number the log has always shown for it
// (net_error_log_text gives the text); above the platform they are names, never numbers.
enum class NetError : int {
  kNone = 0,
  kCancelled = 10004,
  kBadDescriptor = 10009,
  kAccessDenied = 10013,
  kBadAddress = 10014,
  kInvalidArgument = 10022,
  kTooManyOpenFiles = 10024,
  kWouldBlock = 10035,
  kInProgress = 10036,
  kAlreadyInProgress = 10037,
  kNotASocket = 10038,
  kDestinationRequired = 10039,
  kMessageTooLong = 10040,
  kWrongProtocolType = 10041,
  kNoProtocolOption = 10042,
  kProtocolNotSupported = 10043,
  kSocketTypeNotSupported = 10044,
  kOperationNotSupported = 10045,
  kProtocolFamilyNotSupported = 10046,
  kAddressFamilyNotSupported = 10047,
  kAddressInUse = 10048,
  kAddressNotAvailable = 10049,
  kNetworkDown = 10050,
  kNetworkUnreachable = 10051,
  kNetworkReset = 10052,
  kConnectionAborted = 10053,
  kConnectionReset = 10054,
  kNoBufferSpace = 10055,
  kAlreadyConnected = 10056,
  kNotConnected = 10057,
  kShutDown = 10058,
  kTimedOut = 10060,
  kConnectionRefused = 10061,
  kHostDown = 10064,
  kHostUnreachable = 10065,
  kSystemNotReady = 10091,
  kVersionNotSupported = 10092,
  kNotInitialised = 10093,
  kHostNotFound = 11001,
  kTryAgain = 11002,
  kNoRecovery = 11003,
  kNoData = 11004,
};

// Socket layer start: a real check of the network stack. Fills `description` with the banner
// text; kNone when the stack works.
NetError sock_startup(std::string& description);
void sock_cleanup();

// Error of the last failed call on this thread.
NetError sock_last_error();
// The log's text for an error: the WinSock wording, in English or in Chinese; "error N" for a
// value without one.
std::string net_error_log_text(NetError error, bool english);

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

// No wait turns an event loop: the front ends run their network work on connections' threads
// (engine/connection/), and a wait only polls its socket, the stop and the interrupts.

// The blocking call in progress on the calling thread (at most one per nesting level) and its
// cancellation: the program's thread's Cancel and the blocking-call timer. A connection's
// operation is stopped through its stop token instead (stop.h).
bool is_blocking();
void cancel_blocking_call();

}  // namespace plat
