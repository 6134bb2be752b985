// Host types: the table, the greeting, SYST and HELP tests, and the probe over a scripted channel.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/server_features.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "support/program_fixture.h"

namespace {

using namespace host;

// Checks how a server's host type is recognised and which commands the server is then taken to
// offer. The table tests hand single reply lines to the classifiers for the greeting, SYST and
// HELP. The Probe tests run the whole probe over a channel whose callbacks answer from a script
// and record what was sent and read. Results come back through the shared active session and the
// program's log, so state must be reset before each case. The order is SetUp, then the profile's
// host type, then Script, then Run, then the checks.
struct TypeCase {
  std::string_view line;
  HostType type;  // 0: no keyword
};

// A name used twice would collapse in the set and make it smaller. Numbers outside the table, such
// as 6038 and -1, must give the name of kAuto.
TEST(HostTypes, TableHas38UniqueNames) {
  std::set<std::string> names;
  for (int t = kFirst; t <= kLast; ++t) names.insert(HostTypeName(t));
  EXPECT_EQ(names.size(), 38u);
  EXPECT_STREQ(HostTypeName(kAuto), "Automatic detect");
  EXPECT_STREQ(HostTypeName(kUnisysExos), "Unisys 5000 (EXOS)");
  EXPECT_STREQ(HostTypeName(kSpartacusKnet), "IBM Spartacus KNET");
  EXPECT_STREQ(HostTypeName(kTgvMultiNet), "TGV MultiNet");
  EXPECT_STREQ(HostTypeName(6038), "Automatic detect");
  EXPECT_STREQ(HostTypeName(-1), "Automatic detect");
}

// Near misses mark the edges of the keywords: "220 Microware OS-9 FTP" gives kOs9, but the same
// line without " FTP" gives 0.
TEST(HostTypes, GreetingKeywordsInOrder) {
  const TypeCase cases[] = {
      {"220 Serv-U FTP Server v2.5 ready", kServU},
      {"220 RSX gateway for NetWare v4 ready", kNetWare4},  // table order, not line order
      {"220 BULL DPS7000", kBullGcos},
      {"220 GCOS 8 BULL", kBullGcos},
      {"220 host WFTPD 2.0 ready", kWftpd},
      {"220 WFTPD-2.0 ready", 0},  // the keyword keeps its blanks
      {"220 Amiga FTP", kAmiga},
      {"220 Amiga", 0},
      {"220 N1BEE JNOS", kKa9qNos},
      {"220 Spartacus KNET and KNET/MVS", kSpartacusKnet},
      {"220 Novell LAN WorkPlace", kSuperTcp},
      {"220 host (EXOS 8010)", kUnisysExos},
      {"220 host IBM OS/2 TCP/IP FTP", kIbmPcTcpIp},
      {"220 hobbes  hobbes FTP", kWinQvtNet},
      {"220 Microware OS-9", 0},
      {"220 Microware OS-9 FTP", kOs9},
      {"220 Rational FTP server", kIbmR1000},
      {"220 CP-6 FTP server", kBullCp6},
      {"220 serv-u ftp", 0},  // exact case
      {"", 0},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(HostTypeFromGreetingLine(c.line), c.type) << c.line;
}

// The same word can lead to different types by its company: MultiNet after VMS gives kVmsMultiNet,
// "[MultiNet]" after Windows gives kTgvMultiNet, and VMS without it gives kVmsUcx.
TEST(HostTypes, SystKeywordsCompareTheLowerCasedLine) {
  const TypeCase cases[] = {
      {"215 UNIX Type: L8", kUnix},
      {"215 ULTRIX", kUnix},
      {"215 Windows_NT version 3.51", kMicrosoftNt},
      {"215 NetWare v4.10", kNetWare4},
      {"215 VMS MultiNet V3.5", kVmsMultiNet},
      {"215 VMS version 5.5", kVmsUcx},
      {"215 MVS is the operating system of this server", kIbmMvs},
      {"215 OS/400 is the remote operating system", kIbmAs400},
      {"215 VM is the operating system", kIbmVm},
      {"215 Stratus VOS", kStratusVos},
      {"215 Tandem NonStop", kTandem},
      {"215 MacOS Peter's Server", kMacPeter},
      {"215 generic PC system", kQuorlan},
      {"215 NetManage Chameleon", kChameleon},
      {"215 Windows [MultiNet]", kTgvMultiNet},
      {"215 Windows_NT UNIX emulation", kMicrosoftNt},  // order: NT first
      {"215 TOPS-20", 0},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(HostTypeFromSystLine(c.line), c.type) << c.line;
}

// Unlike the other two tests, no row here expects 0: a HELP line without a keyword falls back to
// kUnix.
TEST(HostTypes, HelpFirstLine) {
  const TypeCase cases[] = {
      {"214-NCSA Telnet FTP server", kNcsaCutcp},
      {"214 CUTCP help", kNcsaCutcp},
      {"214-MACB server", kMacNcsa},
      {"214-PC FTP server commands", kWinQvtNet},
      {"214 PC FTP server", kUnix},
      {"214-QVT help", kWinQvtNet},
      {"214-The following commands are recognized.", kUnix},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(HostTypeFromHelpLine(c.line), c.type) << c.line;
}

// Compares whole lines, so the text must be the complete log line; part of one is not found.
bool LogHas(std::string_view text) {
  for (const std::string& l : g_program.log.lines)
    if (l == text) return true;
  return false;
}

// Each comparison adds 0 or 1. Matching only the start lets a test count a stage's lines, such as
// "Host type (I)", whatever type they name.
int LogCount(std::string_view prefix) {
  int n = 0;
  for (const std::string& l : g_program.log.lines) n += l.starts_with(prefix);
  return n;
}

class Probe : public testing::Test {
 protected:
  // Some tests also call this by hand to begin a fresh case. It replaces the profile, so a host
  // type set before it is lost. The script fields are left alone because Script overwrites all of
  // them.
  void SetUp() override {
    ResetProgram();
    g_program.profile = SessionProfile{};
    sent_.clear();
    lines_read_ = 0;
  }
  // The SYST reply (class, line) and the lines of the HELP reply, read one by one.
  void Script(int syst_class, std::string syst_line, std::vector<std::string> help,
              bool refuse_help = false) {
    syst_class_ = syst_class;
    syst_line_ = std::move(syst_line);
    help_.assign(help.begin(), help.end());
    // The default of false means a later Script call also undoes an earlier refusal.
    refuse_help_ = refuse_help;
  }
  // The callbacks capture this fixture and the channel lives only for the call, so the script and
  // the profile must be complete before it.
  void Run() {
    ProbeChannel ch;
    ch.send_command = [this](const char* cmd) {
      sent_.push_back(cmd);
      // The code is built from the class alone: class 2 with "215 UNIX Type: L8" gives 200, not
      // 215. What the probe learns about the system must therefore come from the line.
      return FtpReply{syst_class_, syst_class_ * 100, syst_line_, {}};
    };
    ch.send_line = [this](std::string line) {
      // Recorded before the refusal is returned, so a refused HELP still shows up in sent_.
      sent_.push_back(line);
      return !refuse_help_;
    };
    ch.read_line = [this] {
      // Reading past the script looks like a lost connection, which ends a probe that wants more
      // lines. Such a read is not counted in lines_read_.
      if (help_.empty()) return FtpReply{4, 421, "", Result::Network("connection lost")};
      const std::string l = help_.front();
      help_.pop_front();
      ++lines_read_;
      // The size test comes first to keep the three indexes in range. "214-Commands:" gives code
      // 214 and class 2, while " USER PASS" gives 0 and 0. "214-" and "214 " give the same code,
      // so only the text tells a continued line from the last one.
      bool digits = l.size() >= 3 && isdigit(l[0]) && isdigit(l[1]) && isdigit(l[2]);
      const int code = digits ? std::stoi(l.substr(0, 3)) : 0;
      return FtpReply{code / 100, code, l, {}};
    };
    ProbeRemoteHostVia(WithProgramConfig(), ch);
  }
  void ExpectCaps(int mkd, int rmd, int rename, int del) {
    EXPECT_EQ(ActiveSession().caps.can_mkd, mkd);
    EXPECT_EQ(ActiveSession().caps.can_rmd, rmd);
    EXPECT_EQ(ActiveSession().caps.can_rename, rename);
    EXPECT_EQ(ActiveSession().caps.can_delete, del);
  }
  int syst_class_ = 0;
  std::string syst_line_;
  // Lines not yet read. Whatever remains after Run was never asked for by the probe.
  std::deque<std::string> help_;
  bool refuse_help_ = false;
  std::vector<std::string> sent_;
  int lines_read_ = 0;
};

TEST_F(Probe, SystDecidesAndTheHelpScanStopsAtTheFinalLine) {
  // XMKD and XRMD count as MKD and RMD, which gives the first two flags. DELE and RNFR appear only
  // in the closing "214 " line.
  Script(2, "215 UNIX Type: L8",
         {"214-The following commands are recognized.", "   USER PASS XMKD XRMD LIST",
          "214 Direct comments to DELE and RNFR."});
  Run();
  EXPECT_EQ(HostTypeInForce(ActiveSession()), kUnix);
  // A list lacking two of the four decides; FEAT is not asked again.
  EXPECT_EQ(sent_, (std::vector<std::string>{"SYST", "HELP"}));
  ExpectCaps(1, 1, 0, 0);  // the final line is not scanned
  EXPECT_EQ(ActiveSession().caps.probed, 1);
  EXPECT_TRUE(LogHas("Host type (2): UNIX (standard)"));
  EXPECT_EQ(LogCount("Host type (I)"), 0);
  EXPECT_EQ(LogCount("Host type (3)"), 0);
}

TEST_F(Probe, FailedSystLeavesTheHelpTest) {
  // Class 5 leaves the type automatic, so the first HELP line decides it, and the second supplies
  // delete and rename.
  Script(5, "500 SYST not understood", {"214-PC FTP server commands:", " DELE RNFR", "214 end"});
  Run();
  EXPECT_EQ(HostTypeInForce(ActiveSession()), kWinQvtNet);
  EXPECT_TRUE(LogHas("Host type (I): Automatic detect"));
  EXPECT_TRUE(LogHas("Host type (3): WinQVT/Net"));
  ExpectCaps(0, 0, 1, 1);
}

TEST_F(Probe, UnknownSystLogsNothingAndUnknownHelpIsUnix) {
  // SYST succeeds here but holds no keyword, so neither (2) nor (I) is logged, unlike after a
  // refused SYST.
  Script(2, "215 TOPS-20", {"214 no help"});
  Run();
  EXPECT_EQ(HostTypeInForce(ActiveSession()), kUnix);
  EXPECT_EQ(LogCount("Host type (2)"), 0);
  EXPECT_EQ(LogCount("Host type (I)"), 0);
  EXPECT_TRUE(LogHas("Host type (3): UNIX (standard)"));
  ExpectCaps(0, 0, 0, 0);  // no list of commands, and no FEAT list at logon
}

TEST_F(Probe, RsxEndsTheProbeWithDeleteOnly) {
  // The HELP line is scripted only to show that it stays unread: this type sets its flags without
  // asking.
  Script(2, "215 RSX-11M-PLUS", {"214 should not be read"});
  Run();
  EXPECT_EQ(HostTypeInForce(ActiveSession()), kRsx11m);
  EXPECT_EQ(sent_, std::vector<std::string>{"SYST"});
  ExpectCaps(0, 0, 0, 1);
  EXPECT_EQ(ActiveSession().caps.probed, 1);
}

TEST_F(Probe, KnownTypesSkipSystAndSomeSkipHelp) {
  struct Row {
    HostType type;
    int mkd, rmd, rename, del, cdup;
  };
  const Row rows[] = {{kSunSolaris, 1, 1, 1, 1, 1},
                      {kKa9qNos, 1, 1, 0, 1, 0},
                      {kCdcCyber, 0, 0, 0, 1, 0},
                      {kIbmR1000, 0, 0, 0, 1, 1},
                      {kBullCp6, 0, 0, 0, 1, 1}};
  for (const Row& r : rows) {
    // Must come before the type is set, since it replaces the profile. It also clears the log, or
    // the count of one "(I)" line would grow with each row.
    SetUp();
    g_program.profile.host_type = r.type;
    Script(2, "215 UNIX", {});
    Run();
    // Nothing sent means that both SYST and HELP were skipped, so the flags come from the type
    // alone.
    EXPECT_TRUE(sent_.empty()) << r.type;
    ExpectCaps(r.mkd, r.rmd, r.rename, r.del);
    EXPECT_EQ(ActiveSession().caps.use_cdup, r.cdup);
    EXPECT_EQ(HostTypeInForce(ActiveSession()), r.type);
    EXPECT_EQ(LogCount("Host type (I): "), 1);
  }
}

TEST_F(Probe, IbmVmGetsRenameAndDeleteWhateverHelpSays) {
  g_program.profile.host_type = kIbmVm;
  // The list names none of the four commands, so by itself it would give 0 for each; rename and
  // delete come from the type.
  Script(2, "", {"214-Commands:", " USER PASS", "214 end"});
  Run();
  EXPECT_EQ(sent_, (std::vector<std::string>{"HELP"}));
  ExpectCaps(0, 0, 1, 1);
  EXPECT_TRUE(LogHas("Host type (I): IBM VM"));
}

TEST_F(Probe, RefusalsAndLostConnections) {
  // A single refusal line ends the scan at once with all four flags 0 (a server without a FEAT
  // list at logon; with one, the table below).
  g_program.profile.host_type = kUnix;
  // The refusal names all four commands, so flags of 0 prove that its words are not scanned.
  Script(2, "", {"502 HELP MKD RMD DELE RNFR not implemented"});
  Run();
  ExpectCaps(0, 0, 0, 0);
  EXPECT_EQ(lines_read_, 1);

  // HELP refused by the send routine: nothing read, all flags 0, the probe still completes.
  SetUp();
  g_program.profile.host_type = kUnix;
  Script(2, "", {"214-MKD"}, true);
  Run();
  ExpectCaps(0, 0, 0, 0);
  EXPECT_EQ(lines_read_, 0);
  EXPECT_EQ(ActiveSession().caps.probed, 1);

  // The connection is lost mid-reply: the flags found so far stay.
  SetUp();
  g_program.profile.host_type = kUnix;
  // The third read finds the script empty and gets 421, after MKD and XRMD have already set their
  // flags.
  Script(2, "", {"214-Commands:", " MKD XRMD"});
  Run();
  ExpectCaps(1, 1, 0, 0);
}

// A HELP reply that lists base commands decides which of the four the server has, whatever FEAT
// said. One that lists none (pure-ftpd names its SITE commands, others answer one line or refuse)
// says nothing: then the feature list the logon's FEAT got decides (a server that lists its
// extensions has the four); a FEAT answer without a feature in it shows nothing. FEAT is never
// sent again.
TEST_F(Probe, HelpListDecidesAndTheLogonsFeatListCountsOnlyWithoutOne) {
  using V = std::vector<std::string>;
  // Being empty, this leaves listed false below, whereas empty_feat sets it true and still expects
  // four zeros: features count, not the mere answer.
  const V no_feat;  // FEAT not understood at logon
  const V features = {"211-Features:", " MDTM", " SIZE", " UTF8", "211 End"};
  const V empty_feat = {"211 No features"};
  const V site_only = {"214-The following SITE commands are recognized",
                       " ALIAS",
                       " CHMOD",
                       " IDLE",
                       " UTIME",
                       "214 Pure-FTPd - http://pureftpd.org/"};
  const V every = {"214-The following commands are recognized.", " ABOR CWD DELE LIST MKD",
                   " RETR RMD RNFR", "214 Help OK."};
  // Naming MKD and RMD makes this a list of base commands, so the absence of DELE and RNFR counts
  // as 0 even when FEAT listed features.
  const V two_missing = {"214-Commands:", " USER PASS RETR STOR MKD RMD", "214 end"};
  const V prose = {"214-Use SITE HELP for Help.", " Chmod Idle", "214 ok"};
  const V refusal = {"502 HELP not implemented"};
  struct Row {
    const char* name;
    const V& feat;  // the logon's FEAT reply
    const V& help;
    int mkd, rmd, rename, del;
  } rows[] = {
      {"SITE commands only, FEAT list", features, site_only, 1, 1, 1, 1},
      {"SITE commands only, no FEAT", no_feat, site_only, 0, 0, 0, 0},
      {"SITE commands only, FEAT without features", empty_feat, site_only, 0, 0, 0, 0},
      {"every command listed, no FEAT", no_feat, every, 1, 1, 1, 1},
      {"two missing, FEAT list", features, two_missing, 1, 1, 0, 0},
      {"two missing, no FEAT", no_feat, two_missing, 1, 1, 0, 0},
      {"words in prose are no list, FEAT list", features, prose, 1, 1, 1, 1},
      {"words in prose are no list, no FEAT", no_feat, prose, 0, 0, 0, 0},
      {"HELP refused, FEAT list", features, refusal, 1, 1, 1, 1},
      {"HELP refused, no FEAT", no_feat, refusal, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SetUp();
    g_program.profile.host_type = kUnix;
    ServerFeatures& f = ActiveSession().caps.features;
    // Run makes no logon, so the state a logon's FEAT would leave is built by hand. It has to
    // follow SetUp, which resets the session.
    f.asked = true;
    f.listed = !r.feat.empty();
    for (const std::string& line : r.feat) AddFeatureLine(f, line);
    Script(2, "", r.help);
    Run();
    EXPECT_EQ(sent_, V{"HELP"}) << r.name;
    EXPECT_EQ(help_.size(), 0u) << r.name;  // the reply read to its end
    EXPECT_EQ(ActiveSession().caps.can_mkd, r.mkd) << r.name;
    EXPECT_EQ(ActiveSession().caps.can_rmd, r.rmd) << r.name;
    EXPECT_EQ(ActiveSession().caps.can_rename, r.rename) << r.name;
    EXPECT_EQ(ActiveSession().caps.can_delete, r.del) << r.name;
  }
}

TEST_F(Probe, NcsaWithMacbBecomesMacNcsa) {
  g_program.profile.host_type = kNcsaCutcp;
  // A single final line is enough for this test: its text is still searched for MACB, and the type
  // set in the profile gives way.
  Script(2, "", {"214 MACB help"});
  Run();
  EXPECT_EQ(HostTypeInForce(ActiveSession()), kMacNcsa);
  EXPECT_TRUE(LogHas("Host type (4): MAC NCSA"));
}

TEST(HostTypes, GreetingChangesOnlyAnAutomaticType) {
  // The log is shared by the whole program and this test has no fixture, so lines left by earlier
  // tests could satisfy LogHas.
  g_program.log = MessageLog{};
  FtpSession session;
  EXPECT_EQ(DetectHostTypeFromGreeting(session, "220 Serv-U FTP Server v2.5"), kServU);
  EXPECT_TRUE(LogHas("Host type (1): Serv-U"));
  // The first greeting already settled the type, so a later one naming NetWare changes nothing.
  EXPECT_EQ(DetectHostTypeFromGreeting(session, "220 NetWare v4 ready"), kServU);
  g_program.log = MessageLog{};
  FtpSession plain;
  EXPECT_EQ(DetectHostTypeFromGreeting(plain, "220 plain server"), kAuto);
  EXPECT_EQ(LogCount("Host type"), 0);
  // A profile that names its type is never overruled by a greeting.
  SessionProfile named;
  named.host_type = kUnix;
  FtpSession configured(MakeConnectionConfig(named, ProgramSettings{}));
  EXPECT_EQ(DetectHostTypeFromGreeting(configured, "220 Serv-U FTP Server v2.5"), kUnix);
  // The kUnix returned above comes from the configuration; nothing was stored as detected.
  EXPECT_EQ(configured.detected_host_type, kAuto);
}

TEST(HostTypes, CapabilitiesResetAndClear) {
  // The values follow the order of the struct's members, so reordering those changes what this
  // line sets.
  ActiveSession().caps = {1, 1, 1, 1, 0, 1};
  ClearRemoteCapabilities(ActiveSession().caps);
  EXPECT_EQ(ActiveSession().caps.can_mkd + ActiveSession().caps.can_rmd +
                ActiveSession().caps.can_rename + ActiveSession().caps.can_delete,
            0);
  EXPECT_EQ(ActiveSession().caps.use_cdup, 1);
  EXPECT_EQ(ActiveSession().caps.probed, 1);  // the next logon clears it
  ResetProgram();
  EXPECT_EQ(ActiveSession().caps.probed, 0);
}

}  // namespace
