// FTP over TLS for one session: implicit TLS from the first byte, AUTH TLS before the logon,
// PBSZ 0 / PROT P after it, the certificate check (with the user's trust for certificates that
// do not verify), and TLS on every data connection, resuming the control connection's session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/result.h"
#include "platform/net/socket.h"

class FtpSession;

// TLS on the freshly connected control socket (implicit, or after AUTH TLS was accepted), then
// the certificate check. A failure (the socket left for the caller to close) when the handshake
// failed or the certificate was not accepted.
Result StartControlTls(FtpSession& session, const std::string& host, std::uint16_t port);

// AUTH TLS and the handshake after it, for the explicit modes: ok when TLS is on, or when the
// server offers none and the mode allows going on without (session.tls_control says which).
Result NegotiateExplicitTls(FtpSession& session, int tls_mode, const std::string& host,
                            std::uint16_t port);

// PBSZ 0 and PROT P once logged on over TLS; the refusal (logged) when the server refuses either.
Result ProtectDataConnections(FtpSession& session);

// TLS on a data connection that the server has begun to serve (after its class-1 reply), when
// the session protects its data. A failure (logged) when it could not be started: the
// connection cannot be used.
Result StartDataTls(FtpSession& session, plat::Socket data);
// The end of a data connection that carried TLS: close_notify both ways when it ended
// normally. A failure when the stream could not be ended properly.
Result EndDataTls(FtpSession& session, plat::Socket data);

// Certificates the user chose to trust always, per host and port: a file of their own in the
// config folder (trusted-certificates.ini, mode 0600), read and written only while it is the
// user's own regular file that nobody else may write to.
std::string TrustedCertificatesPath();
std::optional<std::string> TrustedFingerprint(const std::string& host, std::uint16_t port);
bool TrustFingerprint(const std::string& host, std::uint16_t port, const std::string& sha256);
