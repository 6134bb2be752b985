// Host types: the kind of FTP server of the current session, recognised from its greeting and its
// replies to SYST and HELP, and the commands the server offers (RemoteCapabilities).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/server_features.h"
#include "engine/listing/host_type_numbers.h"
#include "platform/net/socket.h"

// The display name of a host type; a number outside 6000-6037 gets the name of 6000.
const char* HostTypeName(int type);

struct RemoteCapabilities {
  std::int16_t can_mkd = 0;     // enables the remote MkDir button
  std::int16_t can_rmd = 0;     // enables the remote RmDir button
  std::int16_t can_rename = 0;  // enables the remote Rename button
  std::int16_t can_delete = 0;  // enables the remote Delete button
  std::int16_t use_cdup = 1;    // ".." goes out as CDUP
  std::int16_t probed = 0;      // the SYST/HELP probe ran for this logon
  // The FEAT list of this logon, and extended commands the server refused (not asked again).
  ServerFeatures features;
  std::int16_t epsv_refused = 0;
  std::int16_t eprt_refused = 0;
  std::int16_t mlsd_refused = 0;
  std::int16_t rest_refused = 0;
};

// Disconnect: the four can_ flags to 0, use_cdup to 1 (probed is left alone).
void ClearRemoteCapabilities(RemoteCapabilities& caps);

// The greeting test on one reply line: sets the session's detected host type only while the type
// in force is 6000 (automatic). Returns the type in force afterwards.
HostType DetectHostTypeFromGreeting(FtpSession& session, std::string_view line);

// SYST and HELP tests, the capability scan and the remote button update.
void ProbeRemoteHost(FtpSession& session);

// The control channel as the probe uses it; ProbeRemoteHost passes the real one, tests a script.
struct ProbeChannel {
  std::function<FtpReply(const char* command)> send_command;  // logged; the whole reply
  std::function<bool(std::string line)> send_line;  // not logged, no reply read; false: not sent
  std::function<FtpReply()> read_line;              // one reply line: its number and text
};
void ProbeRemoteHostVia(FtpSession& session, const ProbeChannel& channel);

// The single tests, exposed for the probe's callers and tests. Each returns 0 when no keyword
// matched (the HELP test never does: anything unknown is UNIX).
HostType HostTypeFromGreetingLine(std::string_view line);
HostType HostTypeFromSystLine(std::string_view line);  // the SYST reply's last line, any case
HostType HostTypeFromHelpLine(std::string_view first_line);
// True when a HELP reply line names one of the base FTP commands (USER, RETR, MKD, ...) as a
// word of its own: the reply is a list of commands.
bool NamesBaseCommand(std::string_view line);
// Sets the can_ flags for the commands a HELP reply line names.
void ScanHelpLineForCommands(std::string_view line, RemoteCapabilities& caps);
