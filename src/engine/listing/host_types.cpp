// The host-type table, the greeting, SYST and HELP tests, and the capability probe.
#include "engine/listing/host_types.h"

#include <array>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"

namespace {

constexpr std::array<const char*, host::kCount> kHostTypeNames = {
    "Automatic detect",
    "Chameleon",
    "FTP PC/TCP",
    "IBM PC TCP/IP",
    "IBM VM",
    "KA9Q/NOS",
    "NCSA/CUTCP",
    "SI NT FTPD",
    "Super TCP",
    "Unisys 5000 (EXOS)",
    "UNIX (standard)",
    "VMS MultiNet",
    "VMS UCX",
    "WinQVT/Net",
    "MAC NCSA",
    "MAC Peter Server",
    "Microsoft NT",
    "IBM AS/400",
    "IBM MVS",
    "PDP11 RSX11M",
    "Sun Solaris",
    "OS/9",
    "Quorlan",
    "BULL GCOS",
    "IBM MVS/KNET",
    "Amiga",
    "CDC Cyber",
    "IBM R1000",
    "BULL CP6",
    "IBM Spartacus KNET",
    "Tandem",
    "Stratus VOS",
    "HP/3000",
    "Serv-U",
    "WFTPD",
    "NetWare v4",
    "PCNFS-Pro",
    "TGV MultiNet",
};

struct Keyword {
  std::string_view text;
  HostType type;
};

// The greeting test, first match wins. The blanks around some keywords are part of them.
constexpr Keyword kGreetingKeywords[] = {
    {"Spartacus KNET", host::kSpartacusKnet},
    {"NetWare v4", host::kNetWare4},
    {"Serv-U FTP", host::kServU},
    {" WFTPD ", host::kWftpd},
    {"Novell LAN W", host::kSuperTcp},
    {"(EXOS", host::kUnisysExos},
    {"KNET/MVS", host::kIbmMvsKnet},
    {"RSX", host::kRsx11m},
    {"N1BEE", host::kKa9qNos},
    {"IBM OS/2 TCP/IP", host::kIbmPcTcpIp},
    {" hobbes ", host::kWinQvtNet},
    {" OS-9 ", host::kOs9},
    {"GCOS", host::kBullGcos},
    {"BULL", host::kBullGcos},
    {"Amiga ", host::kAmiga},
    {"JNOS", host::kKa9qNos},
    {"Rational FTP", host::kIbmR1000},
    {"CP-6 FTP", host::kBullCp6},
};

// The SYST test on the lower-cased reply line, first match wins.
constexpr Keyword kSystKeywords[] = {
    {"windows_nt", host::kMicrosoftNt},
    {"netware v4", host::kNetWare4},
    {" pc ", host::kQuorlan},
    {"macos peter", host::kMacPeter},
    {"os/2 operating", host::kIbmPcTcpIp},
    {"ultrix", host::kUnix},
    {"unix", host::kUnix},
    {"mvs", host::kIbmMvs},
    {"qvt", host::kWinQvtNet},
    {"ncsa", host::kNcsaCutcp},
    {"chameleon", host::kChameleon},
    {"netmanage", host::kChameleon},
    {"windows [multinet", host::kTgvMultiNet},
    {"vms", host::kVmsUcx},  // MultiNet when the line also says so
    {"os/400", host::kIbmAs400},
    {" mts sys", host::kIbmPcTcpIp},
    {" vm is ", host::kIbmVm},
    {"vos", host::kStratusVos},
    {"tandem", host::kTandem},
};

bool Has(std::string_view line, std::string_view key) {
  return line.find(key) != std::string_view::npos;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

constexpr int kLostConnection = 421;

// The reply's final line: 421, or a number 100-599 without "-" as the fourth character.
bool IsFinalReplyLine(int code, std::string_view line) {
  if (code == kLostConnection) return true;
  return code >= 100 && code <= 599 && !(line.size() > 3 && line[3] == '-');
}

// The commands every FTP server has had since RFC 959, as a HELP reply lists them. SITE and
// HELP are left out: a reply listing only SITE commands says "SITE" and "HELP" in its text.
constexpr std::string_view kBaseCommands[] = {
    "USER", "PASS", "ACCT", "CWD",  "CDUP", "SMNT", "QUIT", "REIN", "PORT", "PASV", "TYPE", "STRU",
    "MODE", "RETR", "STOR", "STOU", "APPE", "ALLO", "REST", "RNFR", "RNTO", "ABOR", "DELE", "RMD",
    "MKD",  "PWD",  "LIST", "NLST", "SYST", "STAT", "NOOP", "XCWD", "XCUP", "XMKD", "XRMD", "XPWD"};

void SetStandardSet(RemoteCapabilities& caps) {
  caps.can_mkd = caps.can_rmd = caps.can_rename = caps.can_delete = 1;
}

// A FEAT reply names no base command; only a list with features in it shows a current server
// (a bare class-2 answer, "211 No features", shows nothing).
bool ListsFeatures(const ServerFeatures& features) {
  return features.listed && !features.items.empty();
}

void SetOnlyDelete(RemoteCapabilities& caps) {
  caps.can_delete = 1;
  caps.can_mkd = caps.can_rmd = caps.can_rename = 0;
}

// Capabilities known from the host type alone; true when HELP is not asked.
bool CapabilitiesByType(HostType type, RemoteCapabilities& caps) {
  switch (type) {
    case host::kSunSolaris:
      caps.can_mkd = caps.can_rmd = caps.can_rename = caps.can_delete = 1;
      return true;
    case host::kKa9qNos:
      caps.can_delete = caps.can_rmd = caps.can_mkd = 1;
      caps.can_rename = 0;
      caps.use_cdup = 0;
      return true;
    case host::kCdcCyber:
      SetOnlyDelete(caps);
      caps.use_cdup = 0;
      return true;
    case host::kIbmR1000:
    case host::kBullCp6:
      SetOnlyDelete(caps);
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* HostTypeName(int type) {
  if (type < host::kFirst || type > host::kLast) type = host::kFirst;
  return kHostTypeNames[type - host::kFirst];
}

void ClearRemoteCapabilities(RemoteCapabilities& caps) {
  caps.can_mkd = caps.can_rmd = caps.can_rename = caps.can_delete = 0;
  caps.use_cdup = 1;
}

HostType HostTypeFromGreetingLine(std::string_view line) {
  for (const Keyword& k : kGreetingKeywords)
    if (Has(line, k.text)) return k.type;
  return 0;
}

HostType HostTypeFromSystLine(std::string_view line) {
  std::string lower = LowerAscii(line);
  for (const Keyword& k : kSystKeywords) {
    if (!Has(lower, k.text)) continue;
    if (k.type == host::kVmsUcx && Has(lower, "multinet")) return host::kVmsMultiNet;
    return k.type;
  }
  return 0;
}

HostType HostTypeFromHelpLine(std::string_view first_line) {
  if (Has(first_line, "NCSA") || Has(first_line, "CUTCP")) return host::kNcsaCutcp;
  if (Has(first_line, "MACB")) return host::kMacNcsa;
  if (first_line.starts_with("214-PC FTP server") || Has(first_line, "QVT"))
    return host::kWinQvtNet;
  return host::kUnix;
}

bool NamesBaseCommand(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] < 'A' || line[i] > 'Z') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && line[end] >= 'A' && line[end] <= 'Z') ++end;
    const std::string_view word = line.substr(i, end - i);
    for (std::string_view base : kBaseCommands)
      if (word == base) return true;
    i = end;
  }
  return false;
}

void ScanHelpLineForCommands(std::string_view line, RemoteCapabilities& caps) {
  if (Has(line, "MKD")) caps.can_mkd = 1;
  if (Has(line, "RMD")) caps.can_rmd = 1;
  if (Has(line, "RNFR")) caps.can_rename = 1;
  if (Has(line, "DELE")) caps.can_delete = 1;
}

HostType DetectHostTypeFromGreeting(FtpSession& session, std::string_view line) {
  if (const int in_force = HostTypeInForce(session); in_force != host::kAuto)
    return static_cast<HostType>(in_force);
  if (HostType type = HostTypeFromGreetingLine(line)) {
    session.detected_host_type = static_cast<std::int16_t>(type);
    LogMessage("Host type (1): %s", HostTypeName(type));
  }
  return static_cast<HostType>(HostTypeInForce(session));
}

void ProbeRemoteHost(FtpSession& session) {
  // The HELP reply is read line by line: all of it within the time-out.
  ReplyDeadline deadline(session);
  ProbeChannel channel;
  channel.send_command = [&session](const char* command) {
    return SendCommandTextReply(session, command);
  };
  channel.send_line = [&session](std::string line) {
    return SendCommandLine(session, std::move(line)).ok();
  };
  channel.read_line = [&session] { return ReadReplyLine(session); };
  ProbeRemoteHostVia(session, channel);
}

void ProbeRemoteHostVia(FtpSession& session, const ProbeChannel& channel) {
  RemoteCapabilities& caps = session.caps;
  ClearRemoteCapabilities(caps);
  // What SYST and HELP recognise is this connection's, never the profile's.
  auto detected = [&session](int type) {
    session.detected_host_type = static_cast<std::int16_t>(type);
  };

  // SYST test.
  bool syst_answered = false;
  if (HostTypeInForce(session) == host::kAuto) {
    const FtpReply syst = channel.send_command("SYST");
    if (syst.reply_class == 2) {
      syst_answered = true;
      const std::string& line = syst.text;
      if (Has(line, "RSX")) {
        detected(host::kRsx11m);
        caps.can_delete = 1;
        caps.probed = 1;
        return;
      }
      if (HostType type = HostTypeFromSystLine(line)) {
        detected(type);
        LogMessage("Host type (2): %s", HostTypeName(type));
      }
    }
  }
  if (!syst_answered) LogMessage("Host type (I): %s", HostTypeName(HostTypeInForce(session)));

  if (!CapabilitiesByType(HostTypeInForce(session), caps) && channel.send_line("HELP")) {
    // The HELP reply is read line by line and not logged.
    FtpReply line = channel.read_line();
    const std::string first = line.text;
    if (HostTypeInForce(session) == host::kAuto) {
      detected(HostTypeFromHelpLine(first));
      LogMessage("Host type (3): %s", HostTypeName(HostTypeInForce(session)));
    } else if (HostTypeInForce(session) == host::kNcsaCutcp && Has(first, "MACB")) {
      detected(host::kMacNcsa);
      LogMessage("Host type (4): %s", HostTypeName(host::kMacNcsa));
    }
    bool command_list = false;
    while (!IsFinalReplyLine(line.code, line.text)) {
      ScanHelpLineForCommands(line.text, caps);
      command_list = command_list || NamesBaseCommand(line.text);
      line = channel.read_line();
    }
    // A reply that lists the base commands decides which of the four there are. One that lists
    // none (pure-ftpd names only its SITE commands, others answer one line or refuse HELP)
    // shows nothing either way: then the feature list of the logon's FEAT counts, as a server
    // that lists its extensions is a current one, and every current server has the four.
    if (line.code != kLostConnection && !command_list && ListsFeatures(caps.features))
      SetStandardSet(caps);
  }

  if (HostTypeInForce(session) == host::kIbmVm) caps.can_delete = caps.can_rename = 1;
  session.host().ShowRemoteCapabilities(caps);
  caps.probed = 1;
}
