// The extensions of today's servers (RFC 2389, RFC 3659) as the engine uses them: the FEAT list,
// machine-readable listings (MLSD / MLST), SIZE, MDTM and REST STREAM. A server that offers
// none of them gets the commands of RFC 959 only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ftp/control_connection.h"

class FtpSession;

// The feature is in this logon's FEAT list (asked after logon: AskServerFeatures).
bool ServerOffers(FtpSession& session, std::string_view feature);
// REST STREAM is offered and was not refused on this connection.
bool ServerOffersRestart(FtpSession& session);

// Listings come from MLSD: FEAT lists MLST, the profile's "MLSD" setting is on and the server
// has not refused MLSD on this connection.
bool UseMachineListings(FtpSession& session);

// One command and every line of its reply (the lines are logged): the final line (421 and why
// when the connection was lost).
FtpReply SendCommandForLines(FtpSession& session, std::string_view command,
                             std::vector<std::string>& lines);

// "SIZE name" answered with 213: the size in the current representation type; nothing when the
// server does not offer SIZE or refuses it for this file.
std::optional<std::uint64_t> RemoteFileSize(FtpSession& session, std::string_view name);
// The file's modification time in seconds since 1970 UTC, from MDTM when offered, else from
// the "modify" fact of MLST; nothing when neither gives one.
std::optional<std::int64_t> RemoteModifyTime(FtpSession& session, std::string_view name);
// The time of an MDTM reply line, "213 YYYYMMDDHHMMSS[.sss]" (UTC); nothing when out of form.
std::optional<std::int64_t> ModifyTimeFromMdtmReply(std::string_view line);
