// Host types: the kind of FTP server of the current session, recognised from its greeting and its
// replies to SYST and HELP, and the commands the server offers (RemoteCapabilities).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/ftp/server_features.h"
#include "platform/net/socket.h"
#include "platform/qt/window.h"

// 6000 plus the row of the host-type table; stored as the profile key "TYPE".
using HostType = std::uint16_t;

namespace host {
constexpr HostType kAuto = 6000;  // "Automatic detect"
constexpr HostType kChameleon = 6001;
constexpr HostType kPcTcp = 6002;
constexpr HostType kIbmPcTcpIp = 6003;
constexpr HostType kIbmVm = 6004;
constexpr HostType kKa9qNos = 6005;
constexpr HostType kNcsaCutcp = 6006;
constexpr HostType kSiNtFtpd = 6007;
constexpr HostType kSuperTcp = 6008;
constexpr HostType kUnisysExos = 6009;
constexpr HostType kUnix = 6010;
constexpr HostType kVmsMultiNet = 6011;
constexpr HostType kVmsUcx = 6012;
constexpr HostType kWinQvtNet = 6013;
constexpr HostType kMacNcsa = 6014;
constexpr HostType kMacPeter = 6015;
constexpr HostType kMicrosoftNt = 6016;
constexpr HostType kIbmAs400 = 6017;
constexpr HostType kIbmMvs = 6018;
constexpr HostType kRsx11m = 6019;
constexpr HostType kSunSolaris = 6020;
constexpr HostType kOs9 = 6021;
constexpr HostType kQuorlan = 6022;
constexpr HostType kBullGcos = 6023;
constexpr HostType kIbmMvsKnet = 6024;
constexpr HostType kAmiga = 6025;
constexpr HostType kCdcCyber = 6026;
constexpr HostType kIbmR1000 = 6027;
constexpr HostType kBullCp6 = 6028;
constexpr HostType kSpartacusKnet = 6029;
constexpr HostType kTandem = 6030;
constexpr HostType kStratusVos = 6031;
constexpr HostType kHp3000 = 6032;
constexpr HostType kServU = 6033;
constexpr HostType kWftpd = 6034;
constexpr HostType kNetWare4 = 6035;
constexpr HostType kPcnfsPro = 6036;
constexpr HostType kTgvMultiNet = 6037;

constexpr HostType kFirst = kAuto;
constexpr int kCount = 38;
constexpr HostType kLast = kFirst + kCount - 1;
}  // namespace host

// The display name of a host type; a number outside 6000-6037 gets the name of 6000.
const char* HostTypeName(int type);
// Adds the 38 names in table order to a list or combo control, each carrying its number, and
// selects the entry whose text is the name of `current`.
void FillHostTypeList(plat::Hwnd list, int current);
void FillHostTypeList(plat::Hwnd list);  // current = the current profile's host type
// The number attached to the selected entry, 6000 when nothing is selected.
HostType ReadHostTypeChoice(plat::Hwnd list);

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
};

extern RemoteCapabilities g_caps;
void ResetRemoteCapabilities();  // program-start values (for tests)
// Disconnect: the four can_ flags to 0, use_cdup to 1 (probed is left alone).
void ClearRemoteCapabilities();

// The greeting test on one reply line: changes the current profile's host type only while it is
// 6000. Returns the host type afterwards.
HostType DetectHostTypeFromGreeting(std::string_view line);

// SYST and HELP tests, the capability scan and the remote button update. The result is always 0.
int ProbeRemoteHost(plat::Socket s);

// The control channel as the probe uses it; ProbeRemoteHost passes the real one, tests a script.
// Each call leaves the line it read in g_conn.reply_line.
struct ProbeChannel {
  std::function<int(const char* command)> send_command;  // logged; returns the reply class
  std::function<int(std::string line)> send_line;        // not logged, no reply read; -1 refused
  std::function<int()> read_line;                        // one reply line; returns its number
};
int ProbeRemoteHostVia(const ProbeChannel& channel);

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
// Enables the remote MkDir, RmDir, Rename and Delete buttons of the main window from g_caps.
void UpdateRemoteCapabilityButtons();
