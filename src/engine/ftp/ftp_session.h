// One logged-on connection to one server and everything that belongs to it: the control
// connection record, the addresses of the last connect, the firewall logon texts and the reply
// deadline. Every engine call takes the session it works on; a second connection is a second
// session.
#pragma once

#include <chrono>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/host.h"
#include "engine/transfer/data_connection.h"

class FtpSession {
 public:
  // A session answers through the host it was given, or else through the program's
  // (ProgramHost(): the front end installed in g_program.host at the time of the call).
  FtpSession() = default;
  explicit FtpSession(EngineHost& host) : host_(&host) {}
  EngineHost& host() const { return host_ != nullptr ? *host_ : ProgramHost(); }

  ControlConnection conn;

  // The last address ConnectTcp tried (a debug line of the data connection reads it) and the
  // local end of the control connection after logon.
  ConnectAddress last_connect_address;
  ConnectAddress control_local_address;

  // The data connection: the PORT listener's address and where a passive connection that was
  // started (not yet waited for) goes, for the lines logged when it is made.
  ListenerRecord listener;
  PasvAddress started;

  // The firewall logon texts: the user read with the firewall settings, and the password typed
  // at a prompt or in the session dialog, used again for later logons of the same run.
  std::string firewall_user;
  std::string firewall_password;

  // One reply, or one whole operation holding a ReplyDeadline, may not take longer than the
  // time-out; set by the outermost holder.
  int reader_depth = 0;
  std::chrono::steady_clock::time_point reply_deadline;
  bool deadline_logged = false;

  // Logon is running: its socket is open, the connection not yet made.
  bool logging_on = false;
  // The blocking-call timer, not the user, ended the last wait.
  bool timer_cancelled = false;
  // A disconnect is running (its QUIT awaited): a second one does nothing.
  bool close_running = false;

 private:
  EngineHost* host_ = nullptr;
};
