// Rule sets of the UNIX long listing, NetWare, Microsoft NT, SI NT FTPD and 8.3 columns; the
// shared text routines; the entry forms.
#include <algorithm>

#include "listing_table.h"
#include "support/test_dirs.h"

namespace {

using namespace host;

const ListingCase kUnixCases[] = {
    {kUnix, "total 42", '-', ""},
    {kUnix, "TOTAL 3", '-', ""},
    {kUnix, "drwxr-xr-x   2 ftp      ftp          4096 Jan 15 14:05 pub", 'd', "pub"},
    {kUnix, "drwxr-xr-x   2 ftp      ftp          4096 Jan 15 14:05 incoming/", 'd', "incoming"},
    {kUnix, "Drwxr-xr-x   2 ftp      ftp          4096 Jan 15 14:05 UPPER", 'd', "UPPER"},
    {kUnix, "drwxr-xr-x   2 ftp      ftp          4096 Jan 15 14:05 .", '-', ""},
    {kUnix, "drwxr-xr-x   2 ftp      ftp          4096 Jan 15 14:05 ..", '-', ""},
    // A four-digit year in the time position: its last two digits, time 00:00.
    {kUnix, "-rw-r--r--   1 ftp      ftp          1234 Jan 15  1995 readme.txt", 'f', "readme.txt",
     1234, "950115 00:00       1234"},
    // A time of day: this year, or the last one for a month still ahead (the clock says June).
    {kUnix, "-rw-r--r--   1 ftp      ftp          1234 Jan 15 14:05 notes.txt", 'f', "notes.txt",
     1234, "1260115 14:05       1234"},
    {kUnix, "-rw-r--r--   1 ftp      ftp            10 Dec 24 23:59 later.txt", 'f', "later.txt",
     10, "1251224 23:59         10"},
    {kUnix, "-rw-r--r--   1 ftp      ftp           512 Mar  3 09:07 my file name.txt", 'f',
     "my file name.txt", 512, "1260303 09:07        512"},
    {kUnix, "-rw-r--r--   1 ftp      ftp    4294967295 jun  3 09:07 huge.iso", 'f', "huge.iso",
     4294967295L, "1260603 09:07 4294967295"},
    // Over 4 GiB: the true size, in the item value and in the text.
    {kUnix, "-rw-r--r--   1 ftp      ftp    5368709120 jun  3 09:07 five.img", 'f', "five.img",
     5368709120L, "1260603 09:07 5368709120"},
    {kUnix, "-rw-r--r-- 1 ftp ftp 17179869184 2025-01-02 03:04 sixteen.img", 'f', "sixteen.img",
     17179869184L, "1250102 03:04 17179869184"},
    {kUnix, "-rw-r--r--   1 ftp      ftp          1234 Jan 15 14:05 caf\xe9 \xe4\xb8\xad.txt", 'f',
     "caf\xe9 \xe4\xb8\xad.txt", 1234, "1260115 14:05       1234"},
    // Symbolic links: a directory under VLINK 1, a file of the link's own name under VLINK 0,
    // showing the link's own size but carrying none (the target's size is not listed).
    {kUnix, "lrwxrwxrwx   1 ftp      ftp             7 Feb  1 10:00 current -> release-1.2", 'd',
     "current"},
    {kUnix, "lrwxrwxrwx   1 ftp      ftp             7 Feb  1 10:00 current -> release-1.2", 'f',
     "current", 0, "1260201 10:00          7", false},
    {kUnix, "-rw-r--r--   1 ftp      ftp             0 Feb  1 10:00 x <DIR> y", 'd', "x <DIR> y"},
    // Fewer than nine fields: the last word, the rest as information, no size.
    {kUnix, "-rw-r--r-- ftp 99 short.txt", 'f', "short.txt", 0, "-rw-r--r-- ftp 99"},
    {kUnix, "x", 'f', "x", 0, ""},
    {kUnix, "", '-', ""},
    {kServU, "-rw-r--r--   1 user     group         100 May  5 12:00 servu.txt", 'f', "servu.txt",
     100, "1260505 12:00        100"},
    {6099, "-rw-r--r--   1 user     group         100 May  5 12:00 norow.txt", 'f', "norow.txt",
     100, "1260505 12:00        100"},
    // Real servers. vsftpd: a name that looks like a time, in the rule's own layout.
    {kUnix, "-rw-r--r--    1 999      0               1 Dec 24 06:44 14:05 looks like time", 'f',
     "14:05 looks like time", 1, "1251224 06:44          1"},
    {kUnix, "-rw-r--r--    1 999      0            1234 Mar 02  2005 plain.txt", 'f', "plain.txt",
     1234, "050302 00:00       1234"},
    {kUnix, "crw-r--r--    1 999      0               0 Dec 24 06:44 tty0", 'f', "tty0", 0,
     "1251224 06:44          0"},
    // " ->" in a name that is no link stays in the name.
    {kUnix, "-rw-r--r--    1 999      0               2 Dec 24 06:44 arrow -> in name", 'f',
     "arrow -> in name", 2, "1251224 06:44          2"},
    // pure-ftpd: a link whose name and target hold blanks.
    {kUnix,
     "lrwxrwxrwx    1 999        0                   9 Dec 24 06:44 link to plain -> plain.txt",
     'd', "link to plain"},
    {kUnix,
     "lrwxrwxrwx    1 999        0                   9 Dec 24 06:44 link to plain -> plain.txt",
     'f', "link to plain", 0, "1251224 06:44          9", false},
    // GNU ls: device numbers instead of a size, ISO dates, --full-time.
    {kUnix, "crw-rw-rw- 1 root root 1, 3 Dec 24 04:16 null", 'f', "null", 0,
     "1251224 04:16          0"},
    {kUnix, "brw-rw---- 1 root disk 8,  1 Jan  5 09:00 sda 1", 'f', "sda 1", 0,
     "1260105 09:00          0"},
    {kUnix, "-rw-r--r-- 1 ftp ftp 1234 2005-03-02 18:06 report 2005.txt", 'f', "report 2005.txt",
     1234, "1050302 18:06       1234"},
    {kUnix, "drwxr-xr-x 2 ftp ftp 4096 2024-11-05 09:30 Program Files", 'd', "Program Files"},
    {kUnix, "-rwxr-xr-x 1 root root 3 2026-12-24 04:16:55.609887708 +0000 host name", 'f',
     "host name", 3, "1261224 04:16          3"},
    // Owners and groups with blanks, a missing group, no link count.
    {kUnix, "-rw-r--r--   1 John Smith  staff   2048 Jan 15 14:05 budget.xls", 'f', "budget.xls",
     2048, "1260115 14:05       2048"},
    {kUnix, "-rw-r--r--   1 jsmith  Domain Users   77 Feb  2  2019 notes.txt", 'f', "notes.txt", 77,
     "190202 00:00         77"},
    {kUnix, "-rw-r--r--   1 ftp          512 Mar  3 09:07 my file name.txt", 'f',
     "my file name.txt", 512, "1260303 09:07        512"},
    {kUnix, "-rw-r--r-- ftp ftp 512 Mar  3 09:07 a b.txt", 'f', "a b.txt", 512,
     "1260303 09:07        512"},
    {kUnix, "lrwxrwxrwx 1 John Smith staff 7 Feb  1 10:00 current -> release-1.2", 'd', "current"},
    // A time after the year.
    {kUnix, "-rw-r--r--   1 ftp      ftp          1234 Jan 15 1995 14:05 readme.txt", 'f',
     "readme.txt", 1234, "950115 14:05       1234"},
    // Macintosh servers (NetPresenz): folder lines without owner and group; data fork, resource
    // fork and total size for files.
    {kUnix, "drwxrwxrwx               folder        2 Jan 15 14:05 My Folder", 'd', "My Folder"},
    {kUnix, "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit", 'f',
     "MegaPhone.sit", 1392298, "951122 00:00    1392298"},
};

const ListingCase kNetWareCases[] = {
    {kNetWare4, "total 5", '-', ""},
    {kNetWare4, "d [RWCEAFMS] ADMIN        DEPT           512 Jan 15 1996 10:30 am PUBLIC", 'd',
     "PUBLIC"},
    {kNetWare4, "- [RWCEAFMS] ADMIN        DEPT          1234 Jan 15 1996  2:05 pm REPORT.TXT", 'f',
     "REPORT.TXT", 1234, "19960115 14:05       1234"},
    {kNetWare4, "- [RWCEAFMS] ADMIN DEPT 99 Feb 02 1997 11:45 am BIG FILE.DAT", 'f', "BIG FILE.DAT",
     99, "19970202 11:45         99"},
    // NetWare servers that write the owner alone and the date as UNIX does.
    {kNetWare4, "d [-W---F--] SCION_VOL2                        512 Apr 13 23:12 VOL2", 'd',
     "VOL2"},
    {kNetWare4,
     "- [RWCEAFMS] rwinston                        19968 Mar 12 15:20 Executive Summary.doc", 'f',
     "Executive Summary.doc", 19968, "1260312 15:20      19968"},
    {kNetWare4, "- [RWCEAFMS] John Smith          1234 Jan 15 1996 REPORT.TXT", 'f', "REPORT.TXT",
     1234, "19960115 00:00       1234"},
};

const ListingCase kNtCases[] = {
    {kMicrosoftNt, "01-15-95  02:05PM       <DIR>          Program Files", 'd', "Program Files"},
    {kMicrosoftNt, "01-15-95  02:05PM                 1234 readme.txt", 'f', "readme.txt", 1234,
     "950115 14:05       1234"},
    {kMicrosoftNt, "12-31-99  11:30AM                   77 my file.txt", 'f', "my file.txt", 77,
     "991231 11:30         77"},
    {kMicrosoftNt, "12-31-99  11:30AM           5368709120 disk.vhd", 'f', "disk.vhd", 5368709120L,
     "991231 11:30 5368709120"},
    {kMicrosoftNt, "-rwxrwxrwx   1 owner    group            1234 Jan 15 14:05 readme.txt", 'f',
     "readme.txt", 1234, "1260115 14:05       1234"},
    {kMicrosoftNt, "-rwxrwxrwx   1 owner    group           98765 Dec  1 23:59 late.log", 'f',
     "late.log", 98765, "1251201 23:59      98765"},
    {kMicrosoftNt, "drwxrwxrwx   1 owner    group               0 Jan 15  1995 sub dir", 'd',
     "sub dir"},
    // Short lines: the last word, no size, and no column read past the line.
    {kMicrosoftNt, "-rw 1 x", 'f', "x", 0, "000000 00:00          0"},
    {kMicrosoftNt, "a", 'f', "a", 0, "           0"},
    // IIS with four-digit years: the columns move by two.
    {kMicrosoftNt, "02-03-2005  10:21AM       <DIR>          aspnet client", 'd', "aspnet client"},
    {kMicrosoftNt, "02-03-2005  02:21PM                 1234 web config.txt", 'f', "web config.txt",
     1234, "1050203 14:21       1234"},
    {kMicrosoftNt, "12-31-2004  12:15AM                   10 midnight.txt", 'f', "midnight.txt", 10,
     "1041231 00:15         10"},
    // Times without AM/PM.
    {kMicrosoftNt, "01-15-95  14:05       <DIR>          Program Files", 'd', "Program Files"},
    {kMicrosoftNt, "01-15-95  14:05                 1234 read me.txt", 'f', "read me.txt", 1234,
     "950115 14:05       1234"},
    // UNIX-style lines in other widths (FileZilla Server), and links.
    {kMicrosoftNt, "-rw-r--r-- 1 ftp ftp 1234 Jan 15 14:05 some file.txt", 'f', "some file.txt",
     1234, "1260115 14:05       1234"},
    {kMicrosoftNt, "drwxr-xr-x 1 ftp ftp 0 Jan 15 14:05 sub dir", 'd', "sub dir"},
    {kMicrosoftNt, "lrwxrwxrwx 1 ftp ftp 7 Feb  1 10:00 current -> release-1.2", 'd', "current"},
    {kMicrosoftNt, "lrwxrwxrwx 1 ftp ftp 7 Feb  1 10:00 current -> release-1.2", 'f', "current", 0,
     "1260201 10:00          7", false},
};

const ListingCase kSiNtCases[] = {
    {kSiNtFtpd, "-rw-r--r--   1 owner  group   1234 Jan 15 14:05 readme.txt", 'f', "readme.txt", 0,
     "-rw-r--r--   1 owner  group   1234 Jan 15 14:05"},
    {kSiNtFtpd, "drwxr-xr-x   1 owner  group      0 Jan 15 14:05 pub/", 'd', "pub"},
    {kSiNtFtpd, "lrwxrwxrwx   1 owner  group      7 Jan 15 14:05 docs -> /usr/doc", 'd', "docs"},
    {kSiNtFtpd, "lrwxrwxrwx   1 owner  group      7 Jan 15 14:05 docs -> /usr/doc", 'f', "docs", 0,
     "lrwxrwxrwx   1 owner  group      7 Jan 15 14:05", false},
    {kSiNtFtpd, "ab c", '-', ""},
    {kSiNtFtpd, "abcd efg", 'f', "efg", 0, "abcd"},
    {kSiNtFtpd, "z", '-', ""},
    // Names with blanks after the date; a link's own name.
    {kSiNtFtpd, "-rw-r--r--   1 owner  group   1234 Jan 15 14:05 read me.txt", 'f', "read me.txt",
     0, "-rw-r--r--   1 owner  group   1234 Jan 15 14:05"},
    {kSiNtFtpd, "lrwxrwxrwx   1 owner  group      7 Jan 15 14:05 my docs -> /usr/doc", 'd',
     "my docs"},
    {kSiNtFtpd, "lrwxrwxrwx   1 owner  group      7 Jan 15 14:05 my docs -> /usr/doc", 'f',
     "my docs", 0, "lrwxrwxrwx   1 owner  group      7 Jan 15 14:05", false},
};

const ListingCase kEightThreeCases[] = {
    {kQuorlan, "AUTOEXEC BAT     1234  01-15-95  14:05", 'f', "AUTOEXEC.BAT", 0,
     "   1234  01-15-95  14:05"},
    {kQuorlan, "CMD      X        512  01-15-95  14:05", 'f', "CMD.X", 0,
     "    512  01-15-95  14:05"},
    {kQuorlan, "README            100  01-15-95", 'f', "README", 0, "    100  01-15-95"},
    {kPcnfsPro, "DOS          <DIR>     01-15-95  14:05", 'd', "DOS"},
    {kQuorlan, " LEADING BAT     1234", '-', ""},
    {kQuorlan, ".PROFILE         1234", '-', ""},
    {kQuorlan, "SHORT    TXT ", '-', ""},
    {kQuorlan, "FOURTEEN TXT 1", 'f', "FOURTEEN.TXT", 0, ""},
};

class UnixRules : public testing::TestWithParam<ListingCase> {};
TEST_P(UnixRules, Line) { ExpectListingCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Unix, UnixRules, testing::ValuesIn(kUnixCases));
INSTANTIATE_TEST_SUITE_P(NetWare, UnixRules, testing::ValuesIn(kNetWareCases));
INSTANTIATE_TEST_SUITE_P(MicrosoftNt, UnixRules, testing::ValuesIn(kNtCases));
INSTANTIATE_TEST_SUITE_P(SiNtFtpd, UnixRules, testing::ValuesIn(kSiNtCases));
INSTANTIATE_TEST_SUITE_P(EightThree, UnixRules, testing::ValuesIn(kEightThreeCases));

TEST(ListingText, FieldAtLastWordAndMarkers) {
  EXPECT_EQ(FieldAt("a  b c", 2), std::optional<std::string_view>("b c"));
  EXPECT_EQ(FieldAt("  lead x", 1), std::optional<std::string_view>("  lead x"));
  EXPECT_EQ(FieldAt("  lead x", 2), std::optional<std::string_view>("lead x"));
  EXPECT_EQ(FieldAt("a\tb c", 2), std::optional<std::string_view>("c"));  // a tab is no separator
  EXPECT_EQ(FieldAt("a b", 3), std::nullopt);
  EXPECT_EQ(FieldAt("a b ", 3), std::nullopt);
  EXPECT_EQ(LastWord("one two  \r\n"), "two");
  EXPECT_EQ(LastWord("one\ttwo"), "two");
  EXPECT_EQ(LastWord("solo"), "solo");
  EXPECT_EQ(LastWord(" \t "), "");
  EXPECT_TRUE(HasDirMarker("x <DIRECTORY> y"));
  EXPECT_TRUE(HasDirMarker("x Dir y"));
  EXPECT_FALSE(HasDirMarker("x DIR"));  // " DIR " needs its blank after
  EXPECT_EQ(CutAtArrow("a -> b"), "a");
  EXPECT_EQ(ReadValue32(" \t-1"), 4294967295u);
  EXPECT_EQ(ReadValue16("70000"), 4464);
  EXPECT_EQ(ReadValue32("99999999999999999999"), ReadValue32("99999999999999999999"));
  EXPECT_EQ(ReadValue32("x12"), 0u);
}

TEST(ListingEntries, ShortAndLongForms) {
  ListingContext ctx = TestContext(kUnix);
  RemoteLists out;
  AddRemoteFile(out, ctx, "a.txt", std::string_view("INFO"), 5);
  AddRemoteFile(out, ctx, "exactly12chr", std::string_view("I"), 6);
  AddRemoteFile(out, ctx, "no-info", std::nullopt, 7);
  AddRemoteFile(out, ctx, std::string(300, 'n'), std::string_view("I"), 8);
  AddRemoteFile(out, ctx, "", std::string_view("I"), 9);
  ctx.longdir = false;
  AddRemoteFile(out, ctx, "bare", std::string_view("INFO"), 10);
  ASSERT_EQ(out.files.size(), 5u);
  EXPECT_EQ(out.files[0].text, "a.txt       \t| INFO");
  EXPECT_EQ(out.files[1].text, "exactly12chr\t| I");
  EXPECT_EQ(out.files[2].text, "no-info");
  EXPECT_EQ(out.files[3].text, std::string(kEntryTextMax, 'n'));
  EXPECT_EQ(out.files[4].text, "bare");
  EXPECT_EQ(out.files[4].value, 10);
  EXPECT_EQ(out.widest, static_cast<std::size_t>(kEntryTextMax));
  EXPECT_EQ(out.widest_text, out.files[3].text);
  AddRemoteDirectory(out, ".");
  AddRemoteDirectory(out, "..");
  AddRemoteDirectory(out, "");
  AddRemoteDirectory(out, "sub");
  ASSERT_EQ(out.dirs.size(), 1u);
  EXPECT_EQ(out.dirs[0].text, "sub");
}

// The reading loop: 179-character pieces, CR LF, NUL bytes, no final newline.
TEST(ListingReader, PiecesOfLongLinesAndOddBytes) {
  ListingContext ctx = TestContext(kWinQvtNet);  // one file per non-blank piece, name = 1st word
  RemoteLists out;
  std::string exact(kLinePieceMax, 'a');       // 179: one piece, then an empty one
  std::string longer(kLinePieceMax + 5, 'b');  // 184: 179 and 5
  std::string data = exact + "\n" + longer + "\r\n" + std::string("c\0hidden d\n", 11) + "\n" +
                     std::string("e\xff\0\n", 4) + "last";
  ParseListingBuffer(data, ctx, out);
  ASSERT_EQ(out.files.size(), 6u);
  EXPECT_EQ(out.files[0].text, exact);
  EXPECT_EQ(out.files[1].text, std::string(kLinePieceMax, 'b'));
  EXPECT_EQ(out.files[2].text, "bbbbb");
  EXPECT_EQ(out.files[3].text, "c");  // a NUL byte ends the line as read
  EXPECT_EQ(out.files[4].text, "e\xff");
  EXPECT_EQ(out.files[5].text, "last");
}

TEST(ListingReader, FileGivesTheSameEntriesAsTheBuffer) {
  std::string data;
  for (int i = 0; i < 40000; ++i) {
    data += "-rw-r--r--   1 ftp      ftp    " + std::to_string(i) + " Jan 15 14:05 file" +
            std::to_string(i) + std::string(i % 200, 'x') + ((i % 3) ? "\n" : "\r\n");
  }
  std::string path = (testdirs::NewDir("listing") / "listing.txt").string();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  ListingContext ctx = TestContext(kUnix);
  RemoteLists from_file, from_buffer;
  ASSERT_TRUE(ParseListingFile(path, ctx, from_file));
  ParseListingBuffer(data, ctx, from_buffer);
  ASSERT_EQ(from_file.files.size(), from_buffer.files.size());
  ASSERT_GT(from_file.files.size(), 40000u);  // long names were split into extra pieces
  for (std::size_t i = 0; i < from_file.files.size(); ++i)
    ASSERT_EQ(from_file.files[i].text, from_buffer.files[i].text) << i;
  std::remove(path.c_str());
  EXPECT_FALSE(ParseListingFile(path, ctx, from_file));
}

// LIST output saved from vsftpd, pure-ftpd and proftpd for one folder (made by hand: names with
// blanks, a name that looks like a time, " ->" in a file name, links, devices, a fifo, non-ASCII
// bytes). Every name comes out whole. The leading blank of " leading blank" is lost: in LIST text
// it cannot be told from the column padding (MLSD keeps it).
TEST(ListingSamples, RealServersGiveEveryNameWhole) {
  const std::string samples = std::string(KORVEL_SOURCE_DIR) + "/tests/listing/samples/";
  const std::vector<std::string> devices = {"blk", "fifo", "tty0"};
  for (const char* server : {"vsftpd", "pureftpd", "proftpd"}) {
    SCOPED_TRACE(server);
    ListingContext ctx = TestContext(kUnix);
    ctx.vlink = false;
    ctx.longdir = false;
    RemoteLists out;
    ASSERT_TRUE(ParseListingFile(samples + server + ".txt", ctx, out));
    std::vector<std::string> files, dirs;
    for (const auto& f : out.files) files.push_back(f.text);
    for (const auto& d : out.dirs) dirs.push_back(d.text);
    std::vector<std::string> want = {"leading blank",    "14:05 looks like time",
                                     "arrow -> in name", "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87.txt",
                                     "dirlink",          "latin1 \xe9t\xe9",
                                     "link to plain",    "name with  blanks.txt",
                                     "plain.txt"};
    if (std::string(server) != "pureftpd") {  // pure-ftpd leaves devices and fifos out of LIST
      want.insert(want.begin() + 3, "blk");
      want.insert(want.begin() + 6, "fifo");
      want.push_back("tty0");
    }
    std::sort(files.begin(), files.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files, want);
    EXPECT_EQ(dirs, std::vector<std::string>{"sub dir"});
  }
}

}  // namespace
