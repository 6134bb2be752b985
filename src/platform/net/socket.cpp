// POSIX sockets (IPv4 and IPv6) behind the old blocking-call model. Every socket is non-blocking; a
// call that must wait polls in short slices and pumps the event loop between them, so the user
// interface, timers and Cancel keep running. Each waiting call pushes a frame on a small stack;
// cancel_blocking_call() marks the innermost frame, which then fails with NetError::kCancelled.
// On a thread that runs under a stop token (stop.h: a connection's thread) the waits also end when
// the token is stopped, woken at once; such a thread runs no event loop, so its waits poll in long
// slices.
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/clock.h"
#include "platform/net/interrupts.h"
#include "platform/net/socket_internal.h"
#include "platform/net/stop.h"
#include "platform/net/tls.h"

namespace plat {

namespace {

// Short enough that a Cancel or a timer tick is handled at once, long enough that a waiting
// call costs nothing.
constexpr int kPollSliceMs = 15;
// On a thread with a stop token a stop wakes the poll itself; the slice only bounds how late a
// stop of an enclosing scope (which has no eventfd in the poll) is seen.
constexpr int kStoppableSliceMs = 250;

thread_local NetError t_last_error = NetError::kNone;

struct BlockingFrame {
  Socket socket = kNoSocket;
  bool cancelled = false;
  // Begun after the calling thread's token was stopped: a wait of the operation's orderly end,
  // which the grace after the stop bounds.
  bool after_stop = false;
};
// Each thread has its own waits (a transfer worker runs its session on a thread of its own).
thread_local std::vector<BlockingFrame> g_blocking;

// The one table that turns the system's error numbers into the errors the program reports. Resolver
// results (EAI_*) are mapped separately below since they share no space with errno.
struct ErrnoMap {
  int sys;
  NetError error;
};
constexpr ErrnoMap kErrnoTable[] = {
    {EINTR, NetError::kCancelled},
    {EBADF, NetError::kNotASocket},
    {EACCES, NetError::kAccessDenied},
    {EPERM, NetError::kAccessDenied},
    {EFAULT, NetError::kBadAddress},
    {EINVAL, NetError::kInvalidArgument},
    {EMFILE, NetError::kTooManyOpenFiles},
    {ENFILE, NetError::kTooManyOpenFiles},
    {EWOULDBLOCK, NetError::kWouldBlock},
    {EINPROGRESS, NetError::kInProgress},
    {EALREADY, NetError::kAlreadyInProgress},
    {ENOTSOCK, NetError::kNotASocket},
    {EDESTADDRREQ, NetError::kDestinationRequired},
    {EMSGSIZE, NetError::kMessageTooLong},
    {EPROTOTYPE, NetError::kWrongProtocolType},
    {ENOPROTOOPT, NetError::kNoProtocolOption},
    {EPROTONOSUPPORT, NetError::kProtocolNotSupported},
    {ESOCKTNOSUPPORT, NetError::kSocketTypeNotSupported},
    {EOPNOTSUPP, NetError::kOperationNotSupported},
    {EPFNOSUPPORT, NetError::kProtocolFamilyNotSupported},
    {EAFNOSUPPORT, NetError::kAddressFamilyNotSupported},
    {EADDRINUSE, NetError::kAddressInUse},
    {EADDRNOTAVAIL, NetError::kAddressNotAvailable},
    {ENETDOWN, NetError::kNetworkDown},
    {ENETUNREACH, NetError::kNetworkUnreachable},
    {ENETRESET, NetError::kNetworkReset},
    {ECONNABORTED, NetError::kConnectionAborted},
    {ECONNRESET, NetError::kConnectionReset},
    {EPIPE, NetError::kConnectionReset},
    {ENOBUFS, NetError::kNoBufferSpace},
    {ENOMEM, NetError::kNoBufferSpace},
    {EISCONN, NetError::kAlreadyConnected},
    {ENOTCONN, NetError::kNotConnected},
    {ESHUTDOWN, NetError::kShutDown},
    {ETIMEDOUT, NetError::kTimedOut},
    {ECONNREFUSED, NetError::kConnectionRefused},
    {EHOSTDOWN, NetError::kHostDown},
    {EHOSTUNREACH, NetError::kHostUnreachable},
};

constexpr ErrnoMap kResolverTable[] = {
    {EAI_NONAME, NetError::kHostNotFound},
    {EAI_AGAIN, NetError::kTryAgain},
    {EAI_FAIL, NetError::kNoRecovery},
#ifdef EAI_NODATA
    {EAI_NODATA, NetError::kNoData},
#endif
#ifdef EAI_ADDRFAMILY
    {EAI_ADDRFAMILY, NetError::kNoData},
#endif
    {EAI_FAMILY, NetError::kAddressFamilyNotSupported},
    {EAI_MEMORY, NetError::kNoBufferSpace},
};

NetError MapErrno(int e) {
  for (const auto& m : kErrnoTable)
    if (m.sys == e) return m.error;
  return NetError::kInvalidArgument;
}

NetError MapResolver(int r) {
  for (const auto& m : kResolverTable)
    if (m.sys == r) return m.error;
  return NetError::kNoRecovery;
}

void SetError(NetError error) { t_last_error = error; }
void SetErrorFromErrno() { SetError(MapErrno(errno)); }

// The cancelled ends of a wait: cancel_blocking_call(), SIGINT or SIGTERM (every wait of the run,
// on every thread), or the calling thread's stop token: at once for the wait in progress when the
// stop came, at the end of the grace for one begun after it.
bool WaitCancelled(const BlockingFrame& frame) {
  if (frame.cancelled || interrupted() != 0) return true;
  if (!stop_requested()) return false;
  return !frame.after_stop || stop_grace_ms_left() <= 0;
}

// How long one poll of a wait may take: short slices where only the flags end it, long ones
// where a stop wakes the poll; never past the blocking-call timer's tick, the grace
// after a stop or the wait's own deadline.
int PollSliceMs(const BlockingFrame& frame, int timeout_ms, Clock::TimePoint deadline) {
  int slice = kPollSliceMs;
  if (net_internal::stop_wake_fd() >= 0) {
    slice = kStoppableSliceMs;
    const int tick = net_internal::wait_timer_ms_left();
    if (tick >= 0 && tick < slice) slice = tick;
  }
  if (frame.after_stop) {
    const int grace = stop_grace_ms_left();
    if (grace >= 0 && grace < slice) slice = grace;
  }
  if (timeout_ms >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_now()).count();
    if (left < slice) slice = left > 0 ? static_cast<int>(left) : 0;
  }
  return slice;
}

// Waits until `s` is ready for `events`, at most `timeout_ms` when that is not negative; runs
// the blocking-call timer between slices. 1 ready, 0 timed out, -1 with the error set on cancel
// (NetError::kCancelled), on a closed descriptor or a poll failure.
int WaitReadyFor(Socket s, short events, int timeout_ms) {
  if (s < 0) {
    SetError(NetError::kNotASocket);
    return -1;
  }
  g_blocking.push_back({s, false, stop_requested()});
  const std::size_t level = g_blocking.size() - 1;
  const auto deadline = steady_now() + std::chrono::milliseconds(timeout_ms);
  int result = -1;
  for (;;) {
    const BlockingFrame& frame = g_blocking[level];
    if (WaitCancelled(frame)) {
      SetError(NetError::kCancelled);
      break;
    }
    // The interrupt pipe and the stop's eventfd wake the poll; either is noticed above. After the
    // stop its eventfd stays readable: a wait begun then does not poll it.
    pollfd p[3] = {{s, events, 0},
                   {net_internal::interrupt_fd(), POLLIN, 0},
                   {frame.after_stop ? -1 : net_internal::stop_wake_fd(), POLLIN, 0}};
    int r = ::poll(p, 3, PollSliceMs(frame, timeout_ms, deadline));
    if (r < 0 && errno != EINTR) {
      SetErrorFromErrno();
      break;
    }
    if (r > 0 && p[0].revents == 0) continue;
    if (r > 0) {
      if (p[0].revents & POLLNVAL) {
        SetError(NetError::kNotASocket);
        break;
      }
      result = 1;  // readiness, hang-up or error: the call itself reports which
      break;
    }
    clock_internal::waited_idle();
    if (timeout_ms >= 0 && steady_now() >= deadline) {
      result = 0;
      break;
    }
    net_internal::run_wait_timer_if_due();
  }
  g_blocking.resize(level);
  return result;
}

bool WaitReady(Socket s, short events) { return WaitReadyFor(s, events, -1) > 0; }

// Either family in one record large enough for both.
struct SysAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SockAddress FromSockaddr(const sockaddr* sa) {
  SockAddress a;
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    a = SockAddress::FromIPv4(in->sin_addr.s_addr, ntohs(in->sin_port));
  } else if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      std::uint32_t v4 = 0;
      std::memcpy(&v4, in6->sin6_addr.s6_addr + 12, 4);
      return SockAddress::FromIPv4(v4, ntohs(in6->sin6_port));
    }
    a.family = AddressFamily::kIPv6;
    std::memcpy(a.bytes.data(), in6->sin6_addr.s6_addr, 16);
    a.port = ntohs(in6->sin6_port);
    a.scope_id = in6->sin6_scope_id;
  }
  return a;
}

// The system form of `a` for socket `s`: an IPv4 address on an IPv6 socket becomes its mapped
// form. False (NetError::kAddressFamilyNotSupported) when the families cannot meet.
bool ToSockaddr(Socket s, const SockAddress& a, SysAddress& out) {
  int domain = 0;
  socklen_t len = sizeof domain;
  if (::getsockopt(s, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0) {
    SetErrorFromErrno();
    return false;
  }
  out = SysAddress{};
  if (domain == AF_INET && a.is_ipv4()) {
    auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(a.port);
    std::memcpy(&in->sin_addr, a.bytes.data(), 4);
    out.length = sizeof *in;
    return true;
  }
  if (domain == AF_INET6 && (a.is_ipv6() || a.is_ipv4())) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(a.port);
    if (a.is_ipv6()) {
      std::memcpy(in6->sin6_addr.s6_addr, a.bytes.data(), 16);
      in6->sin6_scope_id = a.scope_id;
    } else {
      in6->sin6_addr.s6_addr[10] = 0xFF;
      in6->sin6_addr.s6_addr[11] = 0xFF;
      std::memcpy(in6->sin6_addr.s6_addr + 12, a.bytes.data(), 4);
    }
    out.length = sizeof *in6;
    return true;
  }
  SetError(NetError::kAddressFamilyNotSupported);
  return false;
}

bool SockName(Socket s, bool peer, SockAddress& addr) {
  SysAddress a;
  a.length = sizeof a.storage;
  auto* sa = reinterpret_cast<sockaddr*>(&a.storage);
  if ((peer ? ::getpeername(s, sa, &a.length) : ::getsockname(s, sa, &a.length)) != 0) {
    SetErrorFromErrno();
    return false;
  }
  addr = FromSockaddr(sa);
  return true;
}

}  // namespace

NetError sock_startup(std::string& description) {
  // A real check: the stack must hand out an IPv4 stream socket.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    int e = errno;
    description.clear();
    return e == EAFNOSUPPORT ? NetError::kSystemNotReady : MapErrno(e);
  }
  ::close(fd);
  description = "KORVEL POSIX socket layer: IPv4 and IPv6 TCP, cancellable blocking calls";
  g_blocking.clear();
  return NetError::kNone;
}

void sock_cleanup() { g_blocking.clear(); }

NetError sock_last_error() { return t_last_error; }

namespace {

// One name lookup, run on a helper thread so that the wait for a slow or absent name server
// is an ordinary cancellable wait. The thread touches nothing but this record.
struct LookupJob {
  std::mutex mutex;
  bool done = false;
  NetError error = NetError::kNone;
  std::vector<SockAddress> addrs;
};

void RunLookup(const std::shared_ptr<LookupJob>& job, const std::string& name, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int r = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
  NetError error = NetError::kNone;
  std::vector<SockAddress> addrs;
  if (r != 0) {
    error = r == EAI_SYSTEM ? MapErrno(errno) : MapResolver(r);
  } else {
    for (addrinfo* p = res; p; p = p->ai_next) {
      if (!p->ai_addr || (p->ai_family != AF_INET && p->ai_family != AF_INET6)) continue;
      SockAddress a = FromSockaddr(p->ai_addr);
      a.port = 0;
      bool seen = false;
      for (const SockAddress& b : addrs) seen = seen || b == a;
      if (!seen) addrs.push_back(a);
    }
    ::freeaddrinfo(res);
    if (addrs.empty()) error = NetError::kNoData;
  }
  std::lock_guard<std::mutex> lock(job->mutex);
  job->error = error;
  job->addrs = std::move(addrs);
  job->done = true;
}

bool Lookup(std::string_view name, int family, std::vector<SockAddress>& addrs) {
  auto job = std::make_shared<LookupJob>();
  std::thread(RunLookup, job, std::string(name), family).detach();
  g_blocking.push_back({kNoSocket, false});
  const std::size_t level = g_blocking.size() - 1;
  bool cancelled = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(job->mutex);
      if (job->done) break;
    }
    if (WaitCancelled(g_blocking[level])) {
      cancelled = true;  // the helper finishes on its own and drops its result
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    net_internal::run_wait_timer_if_due();
  }
  g_blocking.resize(level);
  if (cancelled) {
    SetError(NetError::kCancelled);
    return false;
  }
  std::lock_guard<std::mutex> lock(job->mutex);
  if (job->error != NetError::kNone) {
    SetError(job->error);
    return false;
  }
  addrs = job->addrs;
  return true;
}

}  // namespace

bool resolve_host_addresses(std::string_view name, std::vector<SockAddress>& addrs) {
  if (std::optional<SockAddress> literal = parse_host_address(name)) {
    addrs.assign(1, *literal);
    return true;
  }
  return Lookup(name, AF_UNSPEC, addrs);
}

int protocol_number(std::string_view name) {
  std::string text(name);
  // The reentrant form: queue workers connect on threads of their own.
  protoent entry{};
  protoent* p = nullptr;
  char buf[1024];
  if (::getprotobyname_r(text.c_str(), &entry, buf, sizeof buf, &p) == 0 && p != nullptr)
    return p->p_proto;
  // Minimal systems may lack /etc/protocols; the two the program uses are fixed numbers.
  if (text == "tcp") return IPPROTO_TCP;
  if (text == "udp") return IPPROTO_UDP;
  return -1;
}

Socket sock_create(bool stream, int protocol) {
  int fd = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    protocol);
  if (fd < 0) {
    SetErrorFromErrno();
    return kNoSocket;
  }
  return fd;
}

Socket sock_create(AddressFamily family, bool stream, int protocol) {
  if (family != AddressFamily::kIPv4 && family != AddressFamily::kIPv6) {
    SetError(NetError::kAddressFamilyNotSupported);
    return kNoSocket;
  }
  int fd = ::socket(family == AddressFamily::kIPv6 ? AF_INET6 : AF_INET,
                    (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    SetErrorFromErrno();
    return kNoSocket;
  }
  return fd;
}

bool sock_connect_start(Socket s, const SockAddress& to) {
  SysAddress a;
  if (!ToSockaddr(s, to, a)) return false;
  if (::connect(s, a.get(), a.length) == 0) return true;
  if (errno != EINPROGRESS && errno != EINTR) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

bool sock_connect(Socket s, const SockAddress& to) {
  return sock_connect_start(s, to) && sock_connect_finish(s);
}

bool sock_connect_finish(Socket s) {
  if (!WaitReady(s, POLLOUT)) return false;
  // The peer may have sent, closed or even reset the connection by now: bytes or an end waiting
  // show it was made, and the reset stays for the receive that follows (SO_ERROR would take it).
  char byte;
  const ssize_t peeked = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked >= 0) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) {
    SetErrorFromErrno();
    return false;
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
    SetErrorFromErrno();
    return false;
  }
  if (err != 0) {
    SetError(MapErrno(err));
    return false;
  }
  return true;
}

namespace {
int SendFlags(Socket s, const void* buf, int len, int flags) {
  if (len <= 0) return 0;
  for (;;) {
    ssize_t n = ::send(s, buf, static_cast<std::size_t>(len), flags | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SetErrorFromErrno();
      return -1;
    }
    if (!WaitReady(s, POLLOUT)) return -1;
  }
}
}  // namespace

int sock_send(Socket s, const void* buf, int len) {
  if (tls_active(s)) return net_internal::tls_send(s, buf, len);
  return SendFlags(s, buf, len, 0);
}

// TLS has no out-of-band data: on a TLS connection the bytes go in the stream.
int sock_send_urgent(Socket s, const void* buf, int len) {
  if (tls_active(s)) return net_internal::tls_send(s, buf, len);
  return SendFlags(s, buf, len, MSG_OOB);
}

int sock_recv(Socket s, void* buf, int len) {
  if (len <= 0) return 0;
  if (tls_active(s)) return net_internal::tls_recv(s, buf, len);
  for (;;) {
    ssize_t n = ::recv(s, buf, static_cast<std::size_t>(len), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SetErrorFromErrno();
      return -1;
    }
    if (!WaitReady(s, POLLIN)) return -1;
  }
}

Socket sock_accept(Socket listener, SockAddress& peer) {
  for (;;) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int fd =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      peer = FromSockaddr(reinterpret_cast<sockaddr*>(&a));
      return fd;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SetErrorFromErrno();
      return kNoSocket;
    }
    if (!WaitReady(listener, POLLIN)) return kNoSocket;
  }
}

bool sock_bind(Socket s, const SockAddress& addr) {
  SysAddress a;
  if (!ToSockaddr(s, addr, a)) return false;
  if (::bind(s, a.get(), a.length) == 0) return true;
  SetErrorFromErrno();
  return false;
}

bool sock_local_address(Socket s, SockAddress& addr) { return SockName(s, false, addr); }

bool sock_peer_address(Socket s, SockAddress& addr) { return SockName(s, true, addr); }

bool sock_listen(Socket s, int backlog) {
  if (::listen(s, backlog) == 0) return true;
  SetErrorFromErrno();
  return false;
}

bool sock_set_reuse_address(Socket s, bool on) {
  int v = on ? 1 : 0;
  if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0) return true;
  SetErrorFromErrno();
  return false;
}

bool sock_set_buffer_sizes(Socket s, int recv_bytes, int send_bytes) {
  bool ok = true;
  if (recv_bytes > 0 && ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &recv_bytes, sizeof recv_bytes))
    ok = false;
  if (send_bytes > 0 && ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &send_bytes, sizeof send_bytes))
    ok = false;
  if (!ok) SetErrorFromErrno();
  return ok;
}

bool sock_set_oob_inline(Socket s, bool on) {
  int v = on ? 1 : 0;
  if (::setsockopt(s, SOL_SOCKET, SO_OOBINLINE, &v, sizeof v) == 0) return true;
  SetErrorFromErrno();
  return false;
}

bool sock_set_reset_on_close(Socket s) {
  const linger l{1, 0};
  if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0) return true;
  SetErrorFromErrno();
  return false;
}

bool sock_close(Socket s) {
  if (s < 0) {
    SetError(NetError::kNotASocket);
    return false;
  }
  net_internal::tls_forget(s);
  if (::close(s) == 0) return true;
  SetErrorFromErrno();
  return false;
}

bool sock_readable(Socket s, int timeout_ms) {
  if (s < 0) return false;
  if (tls_active(s)) return net_internal::tls_readable(s, timeout_ms);
  pollfd p{s, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (r == 0 && timeout_ms > 0) clock_internal::waited_idle();
  return r > 0 && !(p.revents & POLLNVAL);
}

bool is_blocking() { return !g_blocking.empty(); }

void cancel_blocking_call() {
  if (!g_blocking.empty()) g_blocking.back().cancelled = true;
}

namespace net_internal {
int wait_socket(Socket s, bool for_write, int timeout_ms) {
  return WaitReadyFor(s, for_write ? POLLOUT : POLLIN, timeout_ms);
}
void set_error(NetError error) { SetError(error); }
void set_error_from_errno(int sys_errno) { SetError(MapErrno(sys_errno)); }
}  // namespace net_internal

}  // namespace plat
