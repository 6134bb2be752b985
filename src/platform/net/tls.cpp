// TLS client connections over the socket layer's non-blocking sockets (OpenSSL 3). Each SSL
// runs on a small BIO of our own (send with MSG_NOSIGNAL, so a peer that went away is an error,
// never a signal); whenever OpenSSL wants the socket, the call waits in the socket layer's
// cancellable wait.
#include "platform/net/tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "platform/net/clock.h"
#include "platform/net/socket_internal.h"

struct plat::TlsSession::Impl {
  SSL_CTX* ctx = nullptr;
  std::string host;
  TlsCertificate cert;
  Socket control = kNoSocket;
  std::deque<SSL_SESSION*> fresh;  // sessions not handed out yet, newest last
  SSL_SESSION* last = nullptr;     // the one the last data connection was given
  bool waited = false;             // tls_wait_resumable ran once for this control connection

  ~Impl() { Reset(); }
  void Reset();
  bool Resumable() const;
  SSL_SESSION* TakeForResume();
};

namespace plat {

namespace {

using TimePoint = Clock::TimePoint;

// TLS 1.3 servers send two tickets per handshake by default; a few in hand are plenty.
constexpr std::size_t kMaxKeptSessions = 8;
// What a shutdown reads at a time while it waits for the peer's close_notify.
constexpr int kDrainChunk = 16 * 1024;

thread_local std::string t_tls_error;
thread_local int t_bio_errno = 0;  // the last send/recv failure seen by the BIO (not EAGAIN)

// One socket's TLS: the SSL and, once it failed, why (so a later call reports the same).
struct Stream {
  SSL* ssl = nullptr;
  NetError failure = NetError::kNone;  // kNone while healthy
  std::string failure_text;
};
std::vector<std::unique_ptr<Stream>> g_streams;  // by descriptor
// Queue workers start and end TLS on their own threads: a new descriptor may grow the table
// while another thread looks up its own. A Stream is used only by the thread of its socket.
std::mutex g_streams_mutex;

Stream* StreamOf(Socket s) {
  std::lock_guard<std::mutex> lock(g_streams_mutex);
  if (s < 0 || static_cast<std::size_t>(s) >= g_streams.size()) return nullptr;
  return g_streams[static_cast<std::size_t>(s)].get();
}

void Fail(NetError error, std::string text) {
  net_internal::set_error(error);
  t_tls_error = std::move(text);
}

// ---- the BIO: plain send/recv on the descriptor ----

int BioDescriptor(BIO* b) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(b)));
}

int BioWrite(BIO* b, const char* data, int len) {
  BIO_clear_retry_flags(b);
  for (;;) {
    ssize_t n = ::send(BioDescriptor(b), data, static_cast<std::size_t>(len), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      BIO_set_retry_write(b);
    else
      t_bio_errno = errno;
    return -1;
  }
}

int BioRead(BIO* b, char* data, int len) {
  BIO_clear_retry_flags(b);
  for (;;) {
    ssize_t n = ::recv(BioDescriptor(b), data, static_cast<std::size_t>(len), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      BIO_set_retry_read(b);
    else
      t_bio_errno = errno;
    return -1;
  }
}

long BioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* b) {
  BIO_set_init(b, 1);
  return 1;
}

const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "korvel socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioCtrl);
    BIO_meth_set_create(m, BioCreate);
    return m;
  }();
  return method;
}

// ---- errors ----

std::string OpenSslReason() {
  unsigned long e = ERR_peek_last_error();
  if (e == 0) return "";
  const char* r = ERR_reason_error_string(e);
  return r ? r : "TLS error " + std::to_string(ERR_GET_REASON(e));
}

// Records why an SSL call failed: the socket error for the program's messages, the TLS reason
// for the log, on the stream too so later calls on it report the same.
void SetFailure(Stream& st, int ssl_error, const char* what) {
  NetError error = NetError::kConnectionAborted;
  std::string text = what;
  const unsigned long e = ERR_peek_last_error();
  if (ssl_error == SSL_ERROR_SYSCALL && t_bio_errno != 0) {
    net_internal::set_error_from_errno(t_bio_errno);
    error = sock_last_error();
    text += std::string(": ") + std::strerror(t_bio_errno);
  } else if ((ssl_error == SSL_ERROR_SYSCALL && e == 0) ||
             ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    // The peer closed the connection without ending TLS: whatever it sent may be cut short.
    error = NetError::kConnectionReset;
    text += ": the connection was closed without a TLS close_notify";
  } else {
    const std::string reason = OpenSslReason();
    text += ": " + (reason.empty() ? std::string("protocol error") : reason);
  }
  st.failure = error;
  st.failure_text = text;
  Fail(error, std::move(text));
}

// ---- the peer's certificate ----

std::string NameText(const X509_NAME* name) {
  BIO* b = BIO_new(BIO_s_mem());
  // RFC 2253 order and escapes of control characters, but UTF-8 kept readable.
  const unsigned long flags =
      (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
  X509_NAME_print_ex(b, name, 0, flags);
  char* data = nullptr;
  const long n = BIO_get_mem_data(b, &data);
  std::string text(data, static_cast<std::size_t>(n > 0 ? n : 0));
  BIO_free(b);
  return text;
}

std::string TimeText(const ASN1_TIME* t) {
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return "";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

std::string Sha256Text(const X509* x) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (X509_digest(x, EVP_sha256(), md, &n) != 1) return "";
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < n; ++i) {
    if (i) text += ':';
    text += kHex[md[i] >> 4];
    text += kHex[md[i] & 15];
  }
  return text;
}

std::vector<std::string> AltNames(const X509* x) {
  std::vector<std::string> names;
  auto* gens =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
  if (!gens) return names;
  for (int i = 0; i < sk_GENERAL_NAME_num(gens); ++i) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(gens, i);
    if (g->type == GEN_DNS) {
      const ASN1_STRING* s = g->d.dNSName;
      std::string name(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<std::size_t>(ASN1_STRING_length(s)));
      bool printable = true;
      for (unsigned char c : name) printable = printable && c >= 0x20 && c < 0x7F;
      names.push_back(printable ? name : "(unprintable name)");
    } else if (g->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* s = g->d.iPAddress;
      const int len = ASN1_STRING_length(s);
      char buf[INET6_ADDRSTRLEN] = {};
      if ((len == 4 || len == 16) &&
          ::inet_ntop(len == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(s), buf, sizeof buf))
        names.push_back(buf);
    }
  }
  GENERAL_NAMES_free(gens);
  return names;
}

TlsCertificate DescribePeer(SSL* ssl) {
  TlsCertificate c;
  X509* x = SSL_get0_peer_certificate(ssl);
  if (!x) {
    c.verify_error = X509_V_ERR_UNSPECIFIED;
    c.reason = "the server sent no certificate";
    return c;
  }
  c.subject = NameText(X509_get_subject_name(x));
  c.issuer = NameText(X509_get_issuer_name(x));
  c.not_before = TimeText(X509_get0_notBefore(x));
  c.not_after = TimeText(X509_get0_notAfter(x));
  c.sha256 = Sha256Text(x);
  c.names = AltNames(x);
  const long v = SSL_get_verify_result(ssl);
  c.verify_error = static_cast<int>(v);
  if (v != X509_V_OK) c.reason = X509_verify_cert_error_string(v);
  return c;
}

// ---- contexts and streams ----

int OnNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* impl = static_cast<TlsSession::Impl*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (!impl || !SSL_SESSION_is_resumable(session)) return 0;
  impl->fresh.push_back(session);
  if (impl->fresh.size() > kMaxKeptSessions) {
    SSL_SESSION_free(impl->fresh.front());
    impl->fresh.pop_front();
  }
  return 1;  // the reference is ours now
}

SSL_CTX* NewContext() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // The system's trust store; OpenSSL reads SSL_CERT_FILE and SSL_CERT_DIR here.
  SSL_CTX_set_default_verify_paths(ctx);
  // The handshake goes on whatever the certificate: the result is read afterwards, so the
  // user can be asked about this very connection.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, OnNewSession);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // One system call per record instead of its header and then its body. The buffer stays at
  // its default of about one record: OpenSSL moves what is left in it to the front at every
  // record, which a larger buffer would make cost more than it saves.
  SSL_CTX_set_read_ahead(ctx, 1);
  return ctx;
}

bool IsIpAddress(const std::string& host) {
  unsigned char buf[16];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// A new SSL on `s` for `impl`'s host, registered for the socket calls.
Stream* NewStream(Socket s, TlsSession::Impl& impl) {
  SSL* ssl = SSL_new(impl.ctx);
  BIO* bio = ssl ? BIO_new(SocketBioMethod()) : nullptr;
  if (!bio) {
    SSL_free(ssl);
    Fail(NetError::kNoBufferSpace, "TLS: out of memory");
    return nullptr;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(s)));
  SSL_set_bio(ssl, bio, bio);
  if (IsIpAddress(impl.host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), impl.host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, impl.host.c_str());
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl, impl.host.c_str());
  }
  std::lock_guard<std::mutex> lock(g_streams_mutex);
  if (static_cast<std::size_t>(s) >= g_streams.size())
    g_streams.resize(static_cast<std::size_t>(s) + 1);
  auto& slot = g_streams[static_cast<std::size_t>(s)];
  slot = std::make_unique<Stream>();
  slot->ssl = ssl;
  return slot.get();
}

void FreeStream(Socket s) {
  Stream* st = StreamOf(s);
  if (!st) return;
  // Closing without close_notify (a cancelled transfer, a cut connection) must not make the
  // session unusable for the next data connection: OpenSSL drops the sessions of connections
  // it was not told ended. Fatal TLS errors have dropped theirs already.
  SSL_set_shutdown(st->ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
  SSL_free(st->ssl);
  std::lock_guard<std::mutex> lock(g_streams_mutex);
  g_streams[static_cast<std::size_t>(s)].reset();
}

int MsLeft(TimePoint deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits as `ssl_error` asks; false with the error set when the wait failed or ran out.
bool WaitFor(Socket s, int ssl_error, int timeout_ms) {
  const int w = net_internal::wait_socket(s, ssl_error == SSL_ERROR_WANT_WRITE, timeout_ms);
  if (w > 0) return true;
  if (w == 0)
    Fail(NetError::kTimedOut, "TLS: the server did not answer in time");
  else
    t_tls_error = sock_last_error() == NetError::kCancelled ? "TLS: cancelled" : "TLS: wait failed";
  return false;
}

bool Handshake(Socket s, Stream& st, int timeout_ms) {
  const TimePoint deadline = steady_now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    ERR_clear_error();
    t_bio_errno = 0;
    const int r = SSL_connect(st.ssl);
    if (r == 1) return true;
    const int e = SSL_get_error(st.ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(s, e, timeout_ms < 0 ? -1 : MsLeft(deadline))) return false;
      continue;
    }
    SetFailure(st, e, "TLS handshake failed");
    return false;
  }
}

}  // namespace

using Impl = TlsSession::Impl;

// ---- TlsSession ----

void TlsSession::Impl::Reset() {
  for (SSL_SESSION* s : fresh) SSL_SESSION_free(s);
  fresh.clear();
  SSL_SESSION_free(last);
  last = nullptr;
  if (ctx) {
    SSL_CTX_set_app_data(ctx, nullptr);  // streams still open keep the context, not us
    SSL_CTX_free(ctx);
    ctx = nullptr;
  }
  cert = TlsCertificate{};
  control = kNoSocket;
  waited = false;
}

bool TlsSession::Impl::Resumable() const {
  for (SSL_SESSION* s : fresh)
    if (SSL_SESSION_is_resumable(s)) return true;
  return last && SSL_SESSION_is_resumable(last);
}

// The newest session not handed out yet (a TLS 1.3 ticket is best used once), else the last.
SSL_SESSION* TlsSession::Impl::TakeForResume() {
  while (!fresh.empty()) {
    SSL_SESSION* s = fresh.back();
    fresh.pop_back();
    if (!SSL_SESSION_is_resumable(s)) {
      SSL_SESSION_free(s);
      continue;
    }
    SSL_SESSION_free(last);
    last = s;
    break;
  }
  return last && SSL_SESSION_is_resumable(last) ? last : nullptr;
}

TlsSession::TlsSession() : impl_(std::make_unique<Impl>()) {}
TlsSession::~TlsSession() = default;
TlsSession::TlsSession(TlsSession&&) noexcept = default;
TlsSession& TlsSession::operator=(TlsSession&&) noexcept = default;

const TlsCertificate& TlsSession::certificate() const { return impl_->cert; }
bool TlsSession::resumable() const { return impl_->Resumable(); }
const std::string& TlsSession::host() const { return impl_->host; }

// ---- starting, waiting, ending ----

bool tls_start_control(Socket s, std::string_view host, TlsSession& session, int timeout_ms) {
  t_tls_error.clear();
  Impl& im = session.impl();
  im.Reset();
  std::string name(host);
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  if (s < 0 || name.empty()) {
    Fail(s < 0 ? NetError::kNotASocket : NetError::kInvalidArgument,
         "TLS: no socket or no host name to check");
    return false;
  }
  im.ctx = NewContext();
  if (!im.ctx) {
    Fail(NetError::kNoBufferSpace, "TLS: " + OpenSslReason());
    return false;
  }
  SSL_CTX_set_app_data(im.ctx, &im);
  im.host = name;
  Stream* st = NewStream(s, im);
  if (!st) return false;
  if (!Handshake(s, *st, timeout_ms)) {
    FreeStream(s);
    return false;
  }
  im.control = s;
  im.cert = DescribePeer(st->ssl);
  return true;
}

bool tls_start_data(Socket s, TlsSession& session, int timeout_ms) {
  t_tls_error.clear();
  Impl& im = session.impl();
  if (!im.ctx || !im.cert.present()) {
    Fail(NetError::kNotConnected, "TLS: the control connection has no TLS session");
    return false;
  }
  if (s < 0) {
    Fail(NetError::kNotASocket, "TLS: no socket");
    return false;
  }
  Stream* st = NewStream(s, im);
  if (!st) return false;
  if (SSL_SESSION* resume = im.TakeForResume()) SSL_set_session(st->ssl, resume);
  if (!Handshake(s, *st, timeout_ms)) {
    FreeStream(s);
    return false;
  }
  // A full handshake must at least show the certificate the control connection showed.
  if (!SSL_session_reused(st->ssl)) {
    X509* x = SSL_get0_peer_certificate(st->ssl);
    if (!x || Sha256Text(x) != im.cert.sha256) {
      FreeStream(s);
      Fail(NetError::kConnectionAborted,
           "TLS: the data connection's certificate is not the control connection's");
      return false;
    }
  }
  return true;
}

bool tls_wait_resumable(TlsSession& session, int timeout_ms) {
  Impl& im = session.impl();
  if (im.Resumable()) return true;
  if (im.waited) return false;
  im.waited = true;
  Stream* st = StreamOf(im.control);
  if (!st || SSL_get_SSL_CTX(st->ssl) != im.ctx) return false;
  const TimePoint deadline = steady_now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // A peek reads the records that arrived (tickets among them) and leaves replies in place.
    ERR_clear_error();
    char c;
    std::size_t n = 0;
    const int r = SSL_peek_ex(st->ssl, &c, 1, &n);
    if (im.Resumable()) return true;
    // A reply is waiting in front of anything that may follow it: no ticket came before it.
    if (r == 1 || SSL_get_error(st->ssl, r) != SSL_ERROR_WANT_READ) return false;
    const int left = MsLeft(deadline);
    if (left <= 0 || net_internal::wait_socket(im.control, false, left) <= 0) return false;
  }
}

bool tls_shutdown(Socket s, int timeout_ms) {
  t_tls_error.clear();
  Stream* st = StreamOf(s);
  if (!st) {
    Fail(NetError::kNotConnected, "TLS: the socket has no TLS");
    return false;
  }
  if (st->failure != NetError::kNone) {
    Fail(st->failure, st->failure_text);
    return false;
  }
  const TimePoint deadline = steady_now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {  // our close_notify
    ERR_clear_error();
    t_bio_errno = 0;
    const int r = SSL_shutdown(st->ssl);
    if (r == 1) return true;  // the peer's had come already
    if (r == 0) break;
    const int e = SSL_get_error(st->ssl, r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
      SetFailure(*st, e, "TLS shutdown failed");
      return false;
    }
    if (!WaitFor(s, e, MsLeft(deadline))) return false;
  }
  char buf[kDrainChunk];
  for (;;) {  // the peer's close_notify, or its close
    ERR_clear_error();
    t_bio_errno = 0;
    std::size_t n = 0;
    const int r = SSL_read_ex(st->ssl, buf, sizeof buf, &n);
    if (r == 1) continue;
    const int e = SSL_get_error(st->ssl, r);
    if (e == SSL_ERROR_ZERO_RETURN) return true;
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(s, e, MsLeft(deadline))) return false;
      continue;
    }
    // A peer that closes after our close_notify without sending its own has still received
    // all we sent: the end is a proper one from our side.
    const unsigned long err = ERR_peek_last_error();
    if ((e == SSL_ERROR_SYSCALL && (err == 0 || t_bio_errno == ECONNRESET)) ||
        ERR_GET_REASON(err) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
      return true;
    SetFailure(*st, e, "TLS shutdown failed");
    return false;
  }
}

bool tls_active(Socket s) { return StreamOf(s) != nullptr; }

TlsConnectionInfo tls_connection_info(Socket s) {
  TlsConnectionInfo info;
  Stream* st = StreamOf(s);
  if (!st) return info;
  info.version = SSL_get_version(st->ssl);
  if (const SSL_CIPHER* c = SSL_get_current_cipher(st->ssl)) info.cipher = SSL_CIPHER_get_name(c);
  info.resumed = SSL_session_reused(st->ssl) == 1;
  return info;
}

const std::string& tls_last_error() { return t_tls_error; }

// ---- the socket calls on a TLS socket ----

namespace {

// One SSL_read gives one record (16 KiB at most): more records that have already arrived are
// taken in the same receive, so a large buffer is filled as a plain receive fills it. Stops at
// the first that would wait, or at anything else (the next receive reports it).
std::size_t ReadMore(Stream& st, char* buf, int room) {
  std::size_t total = 0;
  while (room > 0) {
    ERR_clear_error();
    t_bio_errno = 0;
    std::size_t n = 0;
    const int r = SSL_read_ex(st.ssl, buf + total, static_cast<std::size_t>(room), &n);
    if (r != 1) {
      const int e = SSL_get_error(st.ssl, r);
      // A failure is kept for the next receive, which reports it after this one's bytes.
      if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_ZERO_RETURN)
        SetFailure(st, e, "TLS receive failed");
      break;
    }
    total += n;
    room -= static_cast<int>(n);
  }
  return total;
}

}  // namespace

namespace net_internal {

int tls_send(Socket s, const void* buf, int len) {
  Stream* st = StreamOf(s);
  if (len <= 0) return 0;
  if (st->failure != NetError::kNone) {
    Fail(st->failure, st->failure_text);
    return -1;
  }
  for (;;) {
    ERR_clear_error();
    t_bio_errno = 0;
    std::size_t n = 0;
    const int r = SSL_write_ex(st->ssl, buf, static_cast<std::size_t>(len), &n);
    if (r == 1) return static_cast<int>(n);
    const int e = SSL_get_error(st->ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(s, e, -1)) return -1;
      continue;
    }
    SetFailure(*st, e, "TLS send failed");
    return -1;
  }
}

int tls_recv(Socket s, void* buf, int len) {
  Stream* st = StreamOf(s);
  if (st->failure != NetError::kNone) {
    Fail(st->failure, st->failure_text);
    return -1;
  }
  for (;;) {
    ERR_clear_error();
    t_bio_errno = 0;
    std::size_t n = 0;
    const int r = SSL_read_ex(st->ssl, buf, static_cast<std::size_t>(len), &n);
    if (r == 1) return static_cast<int>(n + ReadMore(*st, static_cast<char*>(buf) + n, len - n));
    const int e = SSL_get_error(st->ssl, r);
    if (e == SSL_ERROR_ZERO_RETURN) return 0;  // close_notify: the proper end
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(s, e, -1)) return -1;
      continue;
    }
    SetFailure(*st, e, "TLS receive failed");
    return -1;
  }
}

// Readable means a receive will not wait: decrypted bytes are waiting, the stream ended, or it
// failed. Bytes on the socket alone may be a partial record or a ticket, so they are peeked at.
bool tls_readable(Socket s, int timeout_ms) {
  Stream* st = StreamOf(s);
  // The peer's close_notify, once read, is an end the receive reports at once.
  if (st->failure != NetError::kNone || SSL_pending(st->ssl) > 0 ||
      (SSL_get_shutdown(st->ssl) & SSL_RECEIVED_SHUTDOWN))
    return true;
  const TimePoint deadline = steady_now() + std::chrono::milliseconds(timeout_ms);
  bool poll_first = SSL_has_pending(st->ssl) == 0;
  for (;;) {
    if (poll_first) {
      pollfd p{s, POLLIN, 0};
      const int r = ::poll(&p, 1, MsLeft(deadline));
      if (r < 0 && errno == EINTR) continue;
      if (r == 0 && timeout_ms > 0) clock_internal::waited_idle();
      if (r <= 0 || (p.revents & POLLNVAL)) return false;
    }
    ERR_clear_error();
    t_bio_errno = 0;
    char c;
    std::size_t n = 0;
    const int r = SSL_peek_ex(st->ssl, &c, 1, &n);
    if (r == 1) return true;
    const int e = SSL_get_error(st->ssl, r);
    if (e == SSL_ERROR_ZERO_RETURN || e == SSL_ERROR_WANT_WRITE) return true;
    if (e != SSL_ERROR_WANT_READ) {
      SetFailure(*st, e, "TLS receive failed");
      return true;  // the receive reports it
    }
    if (MsLeft(deadline) <= 0) return false;
    poll_first = true;
  }
}

void tls_forget(Socket s) { FreeStream(s); }

}  // namespace net_internal

}  // namespace plat
