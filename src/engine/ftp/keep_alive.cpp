/*
 * Watches an idle control connection and judges from the reply whether it is lost. Both checks ask
 * SessionIsIdle first, so they don't take a reply that belongs to a running command.
 */
#include "engine/ftp/keep_alive.h"

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "platform/net/clock.h"
#include "platform/net/socket.h"

namespace {

constexpr int kLostConnectionCode = 421;

// An error reply other than 421 still proves the connection alive, even a refused NOOP.
bool Lost(const FtpSession& session, const FtpReply& reply) {
  return reply.code == kLostConnectionCode || reply.reply_class == 0 || session.conn.aborted;
}

}  // namespace

bool SessionIsIdle(const FtpSession& session) {
  const ControlConnection& conn = session.conn;
  return conn.connected && conn.busy == 0 && conn.ctrl_skt != kNoSocket && !plat::is_blocking() &&
         !session.logging_on && !session.close_running;
}

IdleState CheckIdleConnection(FtpSession& session) {
  if (!SessionIsIdle(session)) return IdleState::kAlive;
  ControlConnection& conn = session.conn;
  // Input already held in the connection no longer makes the socket readable, so it is tested
  // separately; the zero wait makes this a poll.
  if (!conn.has_pending && !plat::sock_readable(conn.ctrl_skt, 0)) return IdleState::kAlive;
  // Something came unasked: the end of the connection, or a reply line (421 before a close).
  const FtpReply reply = ReadWholeReply(session);
  return Lost(session, reply) ? IdleState::kLost : IdleState::kAlive;
}

std::uint32_t IdleMilliseconds(const FtpSession& session) {
  return plat::tick_ms() - session.conn.last_sent_ms;
}

IdleState SendKeepAlive(FtpSession& session) {
  // Here kAlive means only that no loss was seen: a busy or unconnected session gets it too.
  if (!SessionIsIdle(session)) return IdleState::kAlive;
  const FtpReply reply = SendCommandTextReply(session, "NOOP");
  return Lost(session, reply) ? IdleState::kLost : IdleState::kAlive;
}
