// FTP over TLS: the control connection's handshake and certificate check, AUTH TLS and its
// fallback, PBSZ / PROT, and the TLS of data connections.
#include "engine/ftp/ftps.h"

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/config_store.h"
#include "engine/settings/settings.h"
#include "platform/net/files.h"
#include "platform/net/ini.h"
#include "platform/net/tls.h"

namespace {

constexpr const char* kTrustedFile = "trusted-certificates.ini";
constexpr const char* kTrustedKey = "SHA256";
constexpr int kReplyAuthAccepted = 234;
// TLS 1.3 tickets follow the handshake by one round trip: long since there on loopback or LAN.
constexpr int kTicketWaitMs = 250;

int TimeoutMs(const FtpSession& session) {
  return EffectiveTimeoutSeconds(session.config().profile.timeout) * 1000;
}

std::string TrustSection(const std::string& host, std::uint16_t port) {
  return host + ":" + std::to_string(port);
}

// The certificate in the log: what it is and why it did not verify (the fingerprint on a line
// of its own, so it is never cut).
void LogCertificate(const plat::TlsCertificate& c) {
  LogMessage("certificate: %s", c.subject.c_str());
  LogMessage("issued by: %s", c.issuer.c_str());
  LogMessage("valid %s to %s", c.not_before.c_str(), c.not_after.c_str());
  LogLine("SHA-256 fingerprint:");
  LogLine(c.sha256);
}

// A certificate that verified goes; else one trusted before for this host and port; else the
// user decides. A certificate other than the one trusted before is always asked about.
bool AcceptCertificate(FtpSession& session, const std::string& host, std::uint16_t port) {
  const plat::TlsCertificate& cert = session.tls.certificate();
  if (cert.verified()) return true;
  const std::optional<std::string> trusted = TrustedFingerprint(host, port);
  if (trusted && *trusted == cert.sha256) {
    LogMessage("certificate not verified (%s) but trusted before for %s", cert.reason.c_str(),
               host.c_str());
    return true;
  }
  CertificateQuestion question{cert, host, port, trusted.value_or("")};
  if (trusted) {
    LogFailedMessage("WARNING: the certificate of %s has CHANGED since it was trusted",
                     host.c_str());
  } else {
    LogFailedMessage("certificate of %s not verified: %s", host.c_str(), cert.reason.c_str());
  }
  LogCertificate(cert);
  switch (session.host().AskTrustCertificate(question)) {
    case TrustAnswer::kOnce:
      LogLine("certificate trusted for this connection");
      return true;
    case TrustAnswer::kAlways:
      if (TrustFingerprint(host, port, cert.sha256))
        LogMessage("certificate trusted always for %s", host.c_str());
      else
        LogFailedMessage("could not write %s", TrustedCertificatesPath().c_str());
      return true;
    case TrustAnswer::kCancel:
      break;
  }
  LogFailedMessage("certificate refused, so quitting");
  return false;
}

}  // namespace

std::string TrustedCertificatesPath() { return plat::config_dir() + "/" + kTrustedFile; }

namespace {
// A trust file that someone else could have written is not read, nor written again: a rewrite
// would carry its entries into a file of the user's own.
bool TrustFileUsable(const std::string& path) {
  return !plat::file_exists(path) || IsOwnSettingsFile(path);
}
}  // namespace

std::optional<std::string> TrustedFingerprint(const std::string& host, std::uint16_t port) {
  const std::string path = TrustedCertificatesPath();
  if (!TrustFileUsable(path)) return std::nullopt;
  std::string value = ConfigStore(path).ReadText(TrustSection(host, port), kTrustedKey, "");
  if (value.empty()) return std::nullopt;
  return value;
}

bool TrustFingerprint(const std::string& host, std::uint16_t port, const std::string& sha256) {
  const std::string path = TrustedCertificatesPath();
  // Through a store of the file: two connections that trust certificates at once keep both.
  ConfigStore store(path);
  return plat::ensure_config_dir() && TrustFileUsable(path) &&
         store.WriteText(TrustSection(host, port), kTrustedKey, sha256);
}

namespace {

// A handshake or close that failed: a cancel or the time-out ended its wait, or TLS itself.
Result TlsFailure(const FtpSession& session, const std::string& doing) {
  const plat::NetError err = plat::sock_last_error();
  if (err == plat::NetError::kCancelled || err == plat::NetError::kTimedOut)
    return NetFailure(session, err, doing);
  return Result::Tls(doing.empty() ? plat::tls_last_error()
                                   : doing + ": " + plat::tls_last_error());
}

}  // namespace

Result StartControlTls(FtpSession& session, const std::string& host, std::uint16_t port) {
  const Socket s = session.conn.ctrl_skt;
  session.timer_cancelled = false;
  StartBlockingCallTimer(session);
  const bool ok = plat::tls_start_control(s, host, session.tls, TimeoutMs(session));
  StopBlockingCallTimer(session);
  if (!ok) {
    LogFailedMessage("%s", plat::tls_last_error().c_str());
    return TlsFailure(session, "");
  }
  const plat::TlsConnectionInfo info = plat::tls_connection_info(s);
  LogMessage("TLS: %s, %s", info.version.c_str(), info.cipher.c_str());
  if (!AcceptCertificate(session, host, port))
    return Result::Tls("the certificate of " + host + " was not accepted");
  session.tls_control = true;
  return Result::Ok();
}

Result NegotiateExplicitTls(FtpSession& session, int tls_mode, const std::string& host,
                            std::uint16_t port) {
  const FtpReply reply = SendCommandReply(session, "AUTH TLS");
  ControlConnection& conn = session.conn;
  if (reply.code == kReplyAuthAccepted) {
    // Nothing may come in the clear after the go-ahead: it would pass for the server's words
    // once TLS is on.
    if (conn.has_pending) {
      conn.pending.clear();
      conn.has_pending = false;
      LogFailedMessage("the server sent more after AUTH TLS, so quitting");
      return Result::Tls("the server sent more after AUTH TLS");
    }
    return StartControlTls(session, host, port);
  }
  // A permanent refusal means the server offers no TLS: 500/502 from servers that do not know
  // AUTH, 530 from vsftpd with TLS off, 504/534 from servers that refuse the mechanism. A
  // transient 4xx or no reply at all is a failure either way.
  const bool unknown = reply.reply_class == 5;
  if (unknown && tls_mode == kTlsExplicitIfOffered) {
    LogFailedMessage("WARNING: %s offers no TLS (AUTH TLS: %d): logging on UNENCRYPTED",
                     host.c_str(), reply.code);
    return Result::Ok();
  }
  if (unknown) {
    LogFailedMessage("%s offers no TLS (AUTH TLS: %d); TLS is required, so quitting", host.c_str(),
                     reply.code);
    return Result::Tls(host + " offers no TLS (" + reply.text + "); TLS is required");
  }
  LogFailedMessage("AUTH TLS refused (%d), so quitting", reply.code);
  return FromReply(reply);
}

Result ProtectDataConnections(FtpSession& session) {
  FtpReply reply = SendCommandReply(session, "PBSZ 0");
  if (reply.reply_class == 2) reply = SendCommandReply(session, "PROT P");
  if (reply.reply_class != 2) {
    LogFailedMessage("the server refused private data connections (PROT P), so quitting");
    return FromReply(reply);
  }
  session.tls_data = true;
  return Result::Ok();
}

Result StartDataTls(FtpSession& session, plat::Socket data) {
  if (!session.tls_data) return Result::Ok();
  StartBlockingCallTimer(session);
  // A TLS 1.3 server sends the tickets to resume after its handshake: they have normally been
  // read with the logon's replies.
  if (!session.tls.resumable()) plat::tls_wait_resumable(session.tls, kTicketWaitMs);
  const bool ok = plat::tls_start_data(data, session.tls, TimeoutMs(session));
  StopBlockingCallTimer(session);
  if (!ok) {
    LogFailedMessage("data connection: %s", plat::tls_last_error().c_str());
    return TlsFailure(session, "data connection");
  }
  const plat::TlsConnectionInfo info = plat::tls_connection_info(data);
  LogMessage("[%u] TLS data connection%s", static_cast<unsigned>(data),
             info.resumed ? ", session resumed" : ", new session");
  return Result::Ok();
}

Result EndDataTls(FtpSession& session, plat::Socket data) {
  if (!plat::tls_active(data)) return Result::Ok();
  StartBlockingCallTimer(session);
  const bool ok = plat::tls_shutdown(data, TimeoutMs(session));
  StopBlockingCallTimer(session);
  if (ok) return Result::Ok();
  LogMessage("data connection: %s", plat::tls_last_error().c_str());
  return TlsFailure(session, "data connection");
}
