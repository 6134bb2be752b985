// One logged-on connection to one server and everything that belongs to it: the configuration it
// was opened with, the control connection record, the server's capabilities, the transfer state,
// the listing cache, the data listener, the addresses of the last connect, the firewall logon texts
// and the reply deadline. Every engine call takes the session it works on; a second connection is a
// second session.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/host.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser_state.h"
#include "engine/session/connection_config.h"
#include "engine/transfer/data_connection.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/tls.h"

class FtpSession {
 public:
  // A session answers through the host it was given, or else through the program's
  // (ProgramHost(): the front end installed in g_program.host at the time of the call).
  FtpSession() = default;
  explicit FtpSession(EngineHost& host, ConnectionConfigPtr config = nullptr)
      : host_(&host), config_(std::move(config)) {}
  explicit FtpSession(ConnectionConfigPtr config) : config_(std::move(config)) {}
  EngineHost& host() const { return host_ != nullptr ? *host_ : ProgramHost(); }

  // The profile and settings this connection works with (the defaults when none was given). Set
  // before logon, and again only between operations (a new snapshot after the user changed an
  // option); never written through.
  const ConnectionConfig& config() const {
    return config_ != nullptr ? *config_ : DefaultConnectionConfig();
  }
  const ConnectionConfigPtr& shared_config() const { return config_; }
  // A password or account typed for one server is never offered to another: they go when the
  // new configuration names another profile, host, port or user.
  void SetConfig(ConnectionConfigPtr config) {
    const SessionProfile& was = this->config().profile;
    const SessionProfile& now =
        config != nullptr ? config->profile : DefaultConnectionConfig().profile;
    if (was.name != now.name || was.host != now.host || was.port != now.port ||
        was.user != now.user) {
      typed_password.reset();
      typed_account.reset();
    }
    config_ = std::move(config);
  }

  // A session's sockets have one owner: sessions move, they are not copied.
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;
  FtpSession(FtpSession&&) = default;
  FtpSession& operator=(FtpSession&&) = default;

  ControlConnection conn;
  RemoteCapabilities caps;  // what the server offers, from the probe after logon
  TransferState transfer;   // the TYPE in force, the transfer under way, the buffers

  // The listings of this server kept in temporary files, the remote current directory from
  // the last PWD, the current listing file and the listing file deleted at exit.
  ListingCache listing_cache;
  std::string remote_current_dir;
  std::string listing_file;
  std::string listing_temp_file;
  ListingParserState listing_parser;  // what the parser carries from one listing to the next

  // The last address ConnectTcp tried (a debug line of the data connection reads it) and the
  // local end of the control connection after logon.
  ConnectAddress last_connect_address;
  ConnectAddress control_local_address;

  // The data connection: the PORT listener's address and where a passive connection that was
  // started (not yet waited for) goes, for the lines logged when it is made.
  ListenerRecord listener;
  PasvAddress started;

  // The block sizes a BlockSizeRun read for its transfers; 0 outside a run.
  std::uint32_t run_recv_block = 0;
  std::uint32_t run_send_block = 0;

  // What this connection learned that its configuration does not say: the host type the
  // greeting, SYST or HELP showed (kAuto until one did; see HostTypeInForce), the account typed
  // at a prompt (shown again at the next one), the password typed at logon (used again by later
  // logons of the session) and the logon retries left.
  std::int16_t detected_host_type = host::kAuto;
  std::optional<std::string> typed_account;
  std::optional<std::string> typed_password;
  int retries_left = 0;

  // The firewall logon texts: the user read with the firewall settings, and the password typed
  // at a prompt or in the session dialog, used again for later logons of the same run.
  std::string firewall_user;
  std::string firewall_password;

  // One reply, or one whole operation holding a ReplyDeadline, may not take longer than the
  // time-out; set by the outermost holder.
  int reader_depth = 0;
  std::chrono::steady_clock::time_point reply_deadline;
  bool deadline_logged = false;

  // TLS: the session shared by the control connection and its data connections; whether the
  // control connection runs over it, and whether data connections do (PROT P accepted).
  plat::TlsSession tls;
  bool tls_control = false;
  bool tls_data = false;

  // Logon is running: its socket is open, the connection not yet made.
  bool logging_on = false;
  // The blocking-call timer, not the user, ended the last wait.
  bool timer_cancelled = false;
  // A disconnect is running (its QUIT awaited): a second one does nothing.
  bool close_running = false;

 private:
  EngineHost* host_ = nullptr;
  ConnectionConfigPtr config_;
};

// The host type the session works with: the profile's, unless that is automatic; then the one
// recognised on this connection (still automatic until one was). A HELP reply can also show a
// server the profile calls NCSA to be its Macintosh version.
inline int HostTypeInForce(const FtpSession& session) {
  const int configured = session.config().profile.host_type;
  const int detected = session.detected_host_type;
  if (configured == host::kAuto) return detected;
  if (configured == host::kNcsaCutcp && detected == host::kMacNcsa) return detected;
  return configured;
}
