// TLS as a client on a connected socket (OpenSSL). Once TLS is started on a socket, sock_send,
// sock_recv and sock_readable go through it and sock_close frees it, so the transfer loops use
// the same calls for plain and TLS connections. Every wait (handshake, read, write, shutdown) is
// the socket layer's cancellable poll wait: cancel_blocking_call() and the caller's time-out end
// it as they end a plain receive.
//
// One TlsSession belongs to one server connection: the control connection starts it with a full
// handshake (certificate checked against the system trust store and the host's name or address),
// and every data connection resumes its TLS session, as servers that insist on session reuse
// require (TLS 1.3 sends the tickets for that after the handshake; they are kept as they arrive).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/socket.h"

namespace plat {

// What the peer's certificate says, for a person deciding whether to trust it.
struct TlsCertificate {
  std::string subject;             // "CN=ftp.example.org, O=Example, C=TW"
  std::string issuer;              // the same form
  std::string not_before;          // "2026-12-24 06:00:00 UTC"
  std::string not_after;           // the same form
  std::string sha256;              // fingerprint of the DER form: "AB:CD:..." (32 bytes)
  std::vector<std::string> names;  // subject alternative names (DNS names and IP addresses)
  int verify_error = 0;            // 0: verified against the trust store for the host
  std::string reason;              // why it did not verify ("certificate has expired", ...)
  bool present() const { return !sha256.empty(); }
  bool verified() const { return present() && verify_error == 0; }
};

// One connection's protocol version and cipher, and whether its handshake resumed a session.
struct TlsConnectionInfo {
  std::string version;  // "TLSv1.3"; empty when the socket has no TLS
  std::string cipher;   // "TLS_AES_256_GCM_SHA384"
  bool resumed = false;
};

// The TLS state one server connection shares between its control and data connections: the
// trust store and host to check, the control connection's certificate, the sessions to resume.
class TlsSession {
 public:
  TlsSession();
  ~TlsSession();
  TlsSession(TlsSession&&) noexcept;
  TlsSession& operator=(TlsSession&&) noexcept;
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // The control connection's peer certificate (present once tls_start_control succeeded).
  const TlsCertificate& certificate() const;
  // True when a data connection has a session to resume.
  bool resumable() const;
  // The host name or address the control connection was started for.
  const std::string& host() const;

  struct Impl;  // the platform's own (tls.cpp)
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts TLS on the connected control socket `s` with a full handshake for `host` (a name,
// checked against the certificate's names and sent as SNI, or an IPv4/IPv6 address, checked
// against its IP addresses). The trust store is the system's (OpenSSL's defaults, so
// SSL_CERT_FILE and SSL_CERT_DIR name others). A certificate that does not verify does not
// fail the call: session.certificate() tells why, and the caller either goes on with this same
// connection (the user trusts it) or closes it. False when the handshake itself fails, with
// sock_last_error() (NetError::kCancelled when cancelled, NetError::kTimedOut after `timeout_ms`
// when that is not negative) and tls_last_error() telling why.
bool tls_start_control(Socket s, std::string_view host, TlsSession& session, int timeout_ms = -1);

// Starts TLS on a data connection (passive or active: this side is the TLS client either way),
// resuming the session's latest TLS session. A data connection whose handshake did not resume
// must show the control connection's certificate, or it fails.
bool tls_start_data(Socket s, TlsSession& session, int timeout_ms = -1);

// Waits up to `timeout_ms` (cancellable) until the session has a ticket to resume, reading the
// control connection's TLS records without taking any reply bytes from it. True at once when
// there is one already (TLS 1.2 sessions are ready at the end of the handshake); a server that
// sent none in the first wait is not waited for again.
bool tls_wait_resumable(TlsSession& session, int timeout_ms);

// A proper end of the TLS stream: sends close_notify, then waits up to `timeout_ms`
// (cancellable) for the peer's close_notify or its close, so that neither side sees a cut
// stream. Data still arriving meanwhile is read and dropped. The socket is still to be closed.
bool tls_shutdown(Socket s, int timeout_ms);

// True when TLS was started on the socket (and it is not closed yet).
bool tls_active(Socket s);
TlsConnectionInfo tls_connection_info(Socket s);

// Why the last TLS call on this thread failed ("" when it did not): OpenSSL's reason, or ours.
const std::string& tls_last_error();

}  // namespace plat
