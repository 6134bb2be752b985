/*
 * Asks the server for file sizes and modification times, and decides whether restarts and machine
 * listings may be used. The answers rest on session.caps, so the feature list must be filled for
 * the logon before they mean anything. Sizes and MDTM times come from a single 213 line. Where
 * MDTM is not offered, the time comes from a multi-line MLST reply, gathered by
 * SendCommandForLines and searched for its indented fact line.
 */
#include "engine/ftp/server_extensions.h"

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/listing/mlsd_facts.h"
#include "engine/log/message_log.h"
#include "engine/text/text_case.h"

namespace {

constexpr int kFileStatusCode = 213;
constexpr int kLostConnectionCode = 421;
constexpr int kMinCode = 100;
constexpr int kMaxCode = 599;

// A multi-line reply ends at the line with its first line's code and a blank after it.
bool EndsReply(int first, int code, std::string_view line) {
  // A 421 cuts in on a reply begun with another code. When the reply itself began with 421, the
  // ordinary rule below applies, so "421-" still continues.
  if (code == kLostConnectionCode && first != kLostConnectionCode) return true;
  if (code < kMinCode || code > kMaxCode) return false;
  // After a first line "250-Listing", both "250-more" and "226 Done" leave the reply open; "250
  // End" closes it.
  const bool continued = line.size() > 3 && line[3] == '-';
  return !continued && (first == 0 || code == first);
}

std::optional<std::uint64_t> DecimalValue(std::string_view text) {
  // Nineteen digits are at most 9,999,999,999,999,999,999, which fits in 64 bits, so the loop
  // cannot overflow. Leading zeros count towards the limit.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The argument of a 213 reply line ("213 1234"), trailing blanks dropped.
std::optional<std::string_view> StatusArgument(std::string_view line) {
  // At least one character must follow "213 ". If it is only blanks the result is an empty view,
  // not nothing, and DecimalValue turns that down.
  if (line.size() < 5 || line.substr(0, 4) != "213 ") return std::nullopt;
  std::string_view arg = line.substr(4);
  while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\r')) arg.remove_suffix(1);
  return arg;
}

}  // namespace

FtpReply SendCommandForLines(FtpSession& session, std::string_view command,
                             std::vector<std::string>& lines) {
  lines.clear();
  ControlConnection& conn = session.conn;
  ReplyDeadline deadline(session);  // the whole reply within the time-out
  FtpReply reply;
  reply.failure = SendCommandOnly(session, command);
  if (!reply.failure) return reply;
  int first = 0;
  for (;;) {
    reply = ReadReplyLine(session);
    lines.push_back(reply.text);
    LogLine(reply.text);
    const int code = reply.code;
    // Stays 0 until a line carries a code from 100 to 599; that code is then the one the closing
    // line must repeat.
    if (first == 0 && code >= kMinCode && code <= kMaxCode) first = code;
    if (conn.aborted || conn.ctrl_skt == kNoSocket) return reply;  // lost: 421 and the reason
    if (EndsReply(first, code, reply.text)) {
      conn.reply_code = static_cast<std::int16_t>(code);
      return reply;
    }
  }
}

bool ServerOffers(FtpSession& session, std::string_view feature) {
  return session.caps.features.Has(feature);
}

bool ServerOffersRestart(FtpSession& session) {
  if (session.caps.rest_refused || !ServerOffers(session, "REST")) return false;
  // "REST STREAM": the parameters name the transfer mode restarts work in.
  const std::string params = session.caps.features.Params("REST");
  // Written as i + 6 so that parameters shorter than "STREAM" skip the loop; size() - 6 would wrap
  // round to a huge unsigned number.
  for (std::size_t i = 0; i + 6 <= params.size(); ++i)
    if (StartsWithNoCase(std::string_view(params).substr(i), "STREAM")) return true;
  return false;
}

bool UseMachineListings(FtpSession& session) {
  if (!session.config().profile.use_mlsd || session.caps.mlsd_refused) return false;
  return ServerOffers(session, "MLST");
}

std::optional<std::uint64_t> RemoteFileSize(FtpSession& session, std::string_view name) {
  if (!ServerOffers(session, "SIZE")) return std::nullopt;
  const FtpReply reply = SendCommandTextReply(session, "SIZE " + std::string(name));
  if (reply.code != kFileStatusCode) return std::nullopt;
  const auto arg = StatusArgument(reply.text);
  // The argument is a view into reply.text, so reply has to live until the number is read.
  return arg ? DecimalValue(*arg) : std::nullopt;
}

std::optional<std::int64_t> ModifyTimeFromMdtmReply(std::string_view line) {
  const auto arg = StatusArgument(line);
  if (!arg) return std::nullopt;
  const auto time = ParseMlsdTime(*arg);
  if (!time) return std::nullopt;
  return time->unix_seconds;
}

std::optional<std::int64_t> RemoteModifyTime(FtpSession& session, std::string_view name) {
  if (ServerOffers(session, "MDTM")) {
    const FtpReply reply = SendCommandTextReply(session, "MDTM " + std::string(name));
    if (reply.code == kFileStatusCode) return ModifyTimeFromMdtmReply(reply.text);
    // An offered MDTM has the last word: when it is refused, MLST is not tried.
    return std::nullopt;
  }
  if (!ServerOffers(session, "MLST")) return std::nullopt;
  std::vector<std::string> lines;
  if (SendCommandForLines(session, "MLST " + std::string(name), lines).reply_class != 2)
    return std::nullopt;
  for (const std::string& line : lines) {
    // The "250-" and "250 " lines around the facts start with a digit; the fact line starts with a
    // blank.
    if (line.empty() || line[0] != ' ') continue;
    const auto entry = ParseMlstLine(line);
    if (entry && entry->modify) return entry->modify->unix_seconds;
  }
  return std::nullopt;
}
