// The texts of the newer commands: FEAT lists, EPSV replies, EPRT arguments and the host field's
// address forms.
#include <gtest/gtest.h>

#include <string>

#include "engine/ftp/host_field.h"
#include "engine/ftp/server_features.h"
#include "engine/transfer/data_address.h"

namespace {

// A feature line is told by its leading blank or tab. The text after it splits at the first blank
// into a name and its parameters, so " REST STREAM" is stored as REST with STREAM.
TEST(ExtendedCommands, FeatureListsFromRealServers) {
  // pure-ftpd 1.0.50 and vsftpd 3.0.3 on this machine, and a server that indents with a tab and
  // ends its lines in blanks.
  const char* pure[] = {"211-Extensions supported:",
                        " UTF8",
                        " EPRT",
                        " IDLE",
                        " MDTM",
                        " SIZE",
                        " MFMT",
                        " REST STREAM",
                        " MLST type*;size*;sizd*;modify*;UNIX.mode*;UNIX.uid*;UNIX.gid*;unique*;",
                        " MLSD",
                        " AUTH TLS",
                        " PASV",
                        " EPSV",
                        "211 End."};
  ServerFeatures f;
  for (const char* line : pure) AddFeatureLine(f, line);
  EXPECT_TRUE(f.Has("UTF8"));
  EXPECT_TRUE(f.Has("utf8"));
  EXPECT_TRUE(f.Has("EPSV"));
  EXPECT_TRUE(f.Has("REST"));
  EXPECT_EQ(f.Params("REST"), "STREAM");
  // The lookup ignores the case of the name, but the parameters come back as the server wrote
  // them, with "UNIX.mode*" in mixed case.
  EXPECT_EQ(f.Params("mlst"), "type*;size*;sizd*;modify*;UNIX.mode*;UNIX.uid*;UNIX.gid*;unique*;");
  EXPECT_EQ(f.Params("AUTH"), "TLS");
  // The opening and closing 211 lines start in the first column and must add nothing, which leaves
  // 12 items from the 14 lines.
  EXPECT_FALSE(f.Has("Extensions"));
  EXPECT_FALSE(f.Has("End."));
  EXPECT_FALSE(f.Has("211"));
  EXPECT_EQ(f.items.size(), 12u);

  ServerFeatures v;
  for (const char* line : {"211-Features:", " EPRT", " EPSV", " MDTM", " PASV", " REST STREAM",
                           " SIZE", " TVFS", "211 End"})
    AddFeatureLine(v, line);
  EXPECT_FALSE(v.Has("UTF8"));
  EXPECT_TRUE(v.Has("EPRT"));
  EXPECT_EQ(v.items.size(), 7u);

  // Names are stored in upper case, so " MDTM" counts as a repeat of "\tmdtm  ". Items keep the
  // order of arrival, and trailing blanks don't become parameters.
  ServerFeatures odd;
  for (const char* line : {"211-", "\tmdtm  ", "  size", " ", " MDTM", "211 "})
    AddFeatureLine(odd, line);
  // This has to be an ASSERT, because the checks below index both items.
  ASSERT_EQ(odd.items.size(), 2u);  // blank lines skipped, the repeated MDTM kept once
  EXPECT_EQ(odd.items[0].name, "MDTM");
  EXPECT_EQ(odd.items[0].params, "");
  EXPECT_EQ(odd.items[1].name, "SIZE");
}

// The delimiter is whatever non-digit character the server chose: three of them, the port, then
// one more. The port must lie in 1 to 65535; 65536 would wrap to 0 in 16 bits, so the range has to
// be checked before the value is narrowed.
TEST(ExtendedCommands, EpsvRepliesNameOnlyAPort) {
  struct Row {
    const char* line;
    unsigned port;  // 0 = no port found
  } rows[] = {
      {"229 Entering Extended Passive Mode (|||21463|)", 21463},  // vsftpd
      {"229 Extended Passive mode OK (|||21745|)", 21745},        // pure-ftpd
      {"229 Entering Extended Passive Mode (!!!6446!)", 6446},    // another delimiter
      {"229 |||2121|", 2121},                                     // no parentheses
      {"229 Entering Extended Passive Mode (|||65535|)", 65535},
      {"229 Entering Extended Passive Mode (|1|127.0.0.1|5|)", 0},  // not the 229 form
      {"229 Entering Extended Passive Mode (|||65536|)", 0},
      {"229 Entering Extended Passive Mode (|||0|)", 0},
      {"229 Entering Extended Passive Mode (||||)", 0},
      {"229 Entering Extended Passive Mode (|||12)", 0},
      {"229 Entering Extended Passive Mode (111222|)", 0},  // digits are no delimiter
      {"229", 0},
  };
  for (const auto& r : rows) {
    // Starts at 0 for each row, so a port left from an earlier row can't pass. After a refused
    // reply only the result is checked, not the port.
    std::uint16_t port = 0;
    EXPECT_EQ(ParseEpsvReply(r.line, port), r.port != 0) << r.line;
    if (r.port != 0) {
      EXPECT_EQ(port, r.port) << r.line;
    }
  }
}

// Family 1 is IPv4 and 2 is IPv6. The address goes out without its brackets.
TEST(ExtendedCommands, EprtArgumentsNameFamilyAddressAndPort) {
  EXPECT_EQ(EprtArgument(*plat::parse_address("127.0.0.1:5282")), "|1|127.0.0.1|5282|");
  EXPECT_EQ(EprtArgument(*plat::parse_address("[::1]:5282")), "|2|::1|5282|");
  // The zone "%3" is dropped, as it has meaning only on the local machine.
  EXPECT_EQ(EprtArgument(*plat::parse_address("[fe80::1%3]:21")), "|2|fe80::1|21|");
}

// Port 0 means that the field named none, so "host:0" can't count as a valid port. An IPv6 address
// needs brackets to carry a port, since its own colons would make the last group ambiguous.
TEST(ExtendedCommands, HostFieldForms) {
  struct Row {
    const char* field;
    const char* host;
    unsigned port;
  } rows[] = {
      {"ftp.example.org", "ftp.example.org", 0},
      {"127.0.0.1", "127.0.0.1", 0},
      {"::1", "::1", 0},
      {"[::1]", "::1", 0},
      {"[::1]:2121", "::1", 2121},
      {"[2001:db8::7]:21", "2001:db8::7", 21},
      {"ftp.example.org:2121", "ftp.example.org", 2121},
      {"127.0.0.1:21", "127.0.0.1", 21},
      {"fe80::1", "fe80::1", 0},
      {"2001:db8::7:21", "2001:db8::7:21", 0},  // an IPv6 address, not a port
      // Malformed forms stay whole and fail at the lookup.
      {"host:", "host:", 0},
      {"host:0", "host:0", 0},
      {"host:65536", "host:65536", 0},
      {"host:21x", "host:21x", 0},
      {":21", ":21", 0},
      {"[::1]:0", "[::1]:0", 0},
      {"[::1]:", "[::1]:", 0},
      {"[::1]:21x", "[::1]:21x", 0},
      {"[::1]:70000", "[::1]:70000", 0},
      {"[::1", "[::1", 0},
  };
  for (const auto& r : rows) {
    // The brackets come off only when the whole form is valid: "[::1]:2121" gives "::1" and 2121,
    // while "[::1]:0" keeps them.
    const HostField f = ParseHostField(r.field);
    EXPECT_EQ(f.host, r.host) << r.field;
    EXPECT_EQ(f.port, r.port) << r.field;
  }
}

}  // namespace
