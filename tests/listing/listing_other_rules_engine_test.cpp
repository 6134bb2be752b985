// Rule sets of the PC, Macintosh, IBM, VMS/RSX and other host types, one table per rule set;
// the two-entry KA9Q lines and the Stratus VOS sections as whole listings.
#include "listing_table.h"

namespace {

using namespace host;

// Feeds raw listing lines of many host types to the parser and compares the entries that come out.
// Each table row goes through ExpectListingCase with its own context and empty lists, so no row
// depends on another, and one parameterized suite runs all the tables. KA9Q and Stratus VOS are
// parsed as whole buffers instead, because there one line can hold two entries or depend on
// section lines before it. In the table below the information text starts at offset 14 of the
// line: "readme.txt" is followed by ten blanks, so six of them stay in front of 1234.
const ListingCase kNameFirstCases[] = {
    {kNcsaCutcp, "pub              <DIR>  01-15-95  14:05", 'd', "pub"},
    {kNcsaCutcp, "readme.txt          1234  01-15-95  14:05", 'f', "readme.txt", 0,
     "      1234  01-15-95  14:05"},
    {kChameleon, "averyveryverylongname.txt 1234", 'f', "averyveryverylongname.txt", 0,
     "ongname.txt"},
    {kSuperTcp, "Files match: 3", '-', ""},
    {kHp3000, "Directories match: 1", '-', ""},
    {kTgvMultiNet, "short", 'f', "short", 0, ""},
    {kTgvMultiNet, " leading blank", '-', ""},
};

// The information text is squeezed: runs of blanks or tabs become one blank and hyphens go, so
// "01-15-95" reads "011595" and "-rwed" reads "rwed". For kIbmPcTcpIp the name runs to the end of
// the line and may hold blanks, and a DIR inside it does not make a directory. For kPcTcp the name
// is one word and later columns are dropped. On the Amiga a leading "d" is enough for a directory,
// even when the size column shows 0 instead of Dir.
const ListingCase kNameLastCases[] = {
    {kIbmPcTcpIp, "         1234    A   01-15-95   14:05  README.TXT", 'f', "README.TXT", 0,
     " 1234 A 011595 14:05 "},
    {kIbmPcTcpIp, "                 <DIR>  01-15-95  14:05  SUBDIR", 'd', "SUBDIR"},
    {kIbmPcTcpIp, "Dirs: 3", '-', ""},
    {kIbmPcTcpIp, "DIRS: 3", '-', ""},
    {kIbmPcTcpIp, "\t12\t01-15-95\tTABS.TXT", 'f', "TABS.TXT", 0, " 12 011595"},
    {kPcTcp, "   512  01-15-95 14:05  a.txt      trailing columns", 'f', "a.txt", 0,
     " 512 011595 14:05 "},
    {kAmiga, "drwxr-x---  Dir   01-Jan-95 14:05 Work", 'd', "Work"},
    {kAmiga, "dr--r-----  0  01-Jan-95 Prefs", 'd', "Prefs"},
    {kAmiga, "-rwed  2048 01-Jan-95 14:05 Startup", 'f', "Startup", 0, "rwed 2048 01Jan95 14:05"},
    // OS/2: names with blanks after the date and time.
    {kIbmPcTcpIp, "           0           DIR   12-18-96   17:50  Program Files", 'd',
     "Program Files"},
    {kIbmPcTcpIp, "        1234    A   01-15-95   14:05  READ ME.TXT", 'f', "READ ME.TXT", 0,
     " 1234 A 011595 14:05 "},
    {kIbmPcTcpIp, "         345      A          10-02-1998   1:08p  a DIR b.txt", 'f',
     "a DIR b.txt", 0, " 345 A 10021998 1:08p "},
};

// File name and file type are joined with a dot. The information starts one character into the
// mode, at offset 19, so "A1 V" gives "1 V". A leading part equal to the remote directory is
// removed: with "ABC", "ABCFILE DATA" becomes "FILE.DATA". A first character that is a dot or a
// high byte is dropped, while a line starting with a blank or tab gives nothing. Directories of
// the shared file system appear by name alone, without the DIR type.
const ListingCase kIbmVmCases[] = {
    {kIbmVm, "PROFILE  EXEC     A1 V         80         25          1  1/15/95 14:05:00", 'f',
     "PROFILE.EXEC", 0, "1 V         80         25          1  1/15/95 14:05:00"},
    {kIbmVm, "ABCFILE  DATA     A1 F 80", 'f', "FILE.DATA", 0, "1 F 80", true, "ABC"},
    {kIbmVm, ".HIDDEN  FILE     A1 F 80", 'f', "HIDDEN.FILE", 0, "1 F 80"},
    {kIbmVm, "                  A1", '-', ""},
    {kIbmVm, "\tTAB     FILE     A1", '-', ""},
    {kIbmVm, "X", 'f', "X", 0, ""},
    {kIbmVm, "\xe4NAME    TYPE     A1 F", 'f', "NAME.TYPE", 0, "1 F"},  // high byte: the dot rule
    // Directories of the shared file system.
    {kIbmVm, "SUBDIR   DIR      -          -          -          - 2002-05-16 13:34:04 -", 'd',
     "SUBDIR"},
    {kIbmVm, "TOOLS    DIR      A1 -      -     -     -  5/16/02 13:34:04", 'd', "TOOLS"},
};

// In these rows a line is an entry exactly when it has a semicolon, which sorts out headings,
// totals and the continuation line of a wrapped name. Files keep their version number, while
// directories lose ".DIR;1". A bare ".DIR;1" would leave no name, so it stays a file. A prefix
// equal to the remote directory is cut off. On RSX-11M the six digits of a directory are split in
// two groups: "001002.DIR;1" becomes "[001,002]".
const ListingCase kVmsCases[] = {
    {kVmsUcx, "LOGIN.COM;3              2/3       15-JAN-1995 14:05:00  [SMITH]  (RWED,RWED,RE,)",
     'f', "LOGIN.COM;3", 0, "2/3       15-JAN-1995 14:05:00  [SMITH]  (RWED,RWED,RE,)"},
    {kVmsUcx, "MAIL.DIR;1               1/3       15-JAN-1995 14:05:00  [SMITH]", 'd', "MAIL"},
    {kVmsUcx, "                         1/3       15-JAN-1995 14:05:00  [SMITH]", '-', ""},
    {kVmsUcx, "Directory DISK$USER:[SMITH]", '-', ""},
    {kVmsUcx, "Total of 3 files.", '-', ""},
    {kVmsMultiNet, "DISK$USER:[SMITH]NOTES.TXT;12  4/6  15-JAN-1995", 'f', "NOTES.TXT;12", 0,
     "4/6  15-JAN-1995", true, "DISK$USER:[SMITH]"},
    {kVmsMultiNet, "DISK$USER:[SMITH]SUB.DIR;1  1/3", 'd', "SUB", 0, nullptr, true,
     "DISK$USER:[SMITH]"},
    {kVmsUcx, "VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;1", 'f', "VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;1",
     0, ""},
    {kVmsUcx, ".DIR;1", 'f', ".DIR;1", 0, ""},
    {kRsx11m, "001002.DIR;1        1.        15-JAN-95 14:05", 'd', "[001,002]"},
    {kRsx11m, "TEST.TXT;7          3.        15-JAN-95 14:05", 'f', "TEST.TXT;7", 0,
     "3.        15-JAN-95 14:05"},
    {kVmsUcx, ";", 'f', ";", 0, ""},
};

// A slash at the end of the name marks a directory and is removed; a lone "/" leaves no name and
// gives nothing. For kWinQvtNet the name is the first word, for kMacNcsa it is the whole line, so
// "Read Me" keeps its blank.
const ListingCase kSlashCases[] = {
    {kWinQvtNet, "readme.txt 1234 01-15-95", 'f', "readme.txt"},
    {kWinQvtNet, "pub/ 0", 'd', "pub"},
    {kWinQvtNet, "", '-', ""},
    {kWinQvtNet, " leading", '-', ""},
    {kWinQvtNet, "/", '-', ""},
    {kMacNcsa, "My Folder/", 'd', "My Folder"},
    {kMacNcsa, "Read Me", 'f', "Read Me"},
};

// The first letter decides: "d" is a directory, "-" a file, and "l" is ignored whatever VLINK says
// in the row. A line whose name column is blank gives nothing. Files carry neither a size nor
// information here.
const ListingCase kMacPeterCases[] = {
    {kMacPeter, "-rw-r--r-- 1 owner group   1234 Jan 15 1995 14:05 ok  My Document", 'f',
     "My Document"},
    {kMacPeter, "drw-r--r-- 1 owner group      0 Jan 15 1995 14:05 ok  Applications", 'd',
     "Applications"},
    {kMacPeter, "lrw-r--r-- 1 owner group      0 Jan 15 1995 14:05 ok  Alias", '-', ""},
    {kMacPeter, "-rw-r--r-- 1 owner group   1234 Jan 15 1995 14:05 ok  ", '-', ""},
    // Macintosh servers in other widths: folder lines without owner and group.
    {kMacPeter, "drwxrwxrwx               folder        2 Jan 15 14:05 My Folder", 'd',
     "My Folder"},
    {kMacPeter, "-rw-r--r--    0       12345     1234 Jan 15 14:05 Read Me First", 'f',
     "Read Me First"},
};

// The object type may stand after the name or before it. *MEM and *STMF give files, *DIR and *FLR
// directories without their trailing slash, and *FILE is ignored. Only the *STMF row carries a
// size, 12288, and its information is the text in front of the type. A *MEM line without size and
// date still gives its name.
const ListingCase kAs400Cases[] = {
    {kIbmAs400, "QPGMR                   01/15/95 14:05:00 QCLSRC.FILE/MBR1.MBR *MEM", 'f',
     "QCLSRC.FILE/MBR1.MBR"},
    {kIbmAs400, "QPGMR      36864 01/15/95 14:05:00 *FILE      QCLSRC.FILE", '-', ""},
    {kIbmAs400, "*MEM", '-', ""},
    // Stream files, folders and members in today's layout, type before name.
    {kIbmAs400, "QSYS            77824 02/23/00 15:09:55 *DIR       QSYS.LIB/", 'd', "QSYS.LIB"},
    {kIbmAs400, "QDOC            24576 09/20/99 14:28:26 *FLR       QDOC/", 'd', "QDOC"},
    {kIbmAs400, "QPGMR           12288 01/02/07 13:07:14 *STMF      My Notes.txt", 'f',
     "My Notes.txt", 12288, "QPGMR           12288 01/02/07 13:07:14"},
    {kIbmAs400, "QSYS                                    *MEM       QGPL.FILE/QCLSRC.MBR", 'f',
     "QGPL.FILE/QCLSRC.MBR"},
};

// Dsorg decides: PO and PO-E are directories, PS is a file. The name has no fixed column: it
// starts at offset 54 with a two-digit Lrecl in the first rows, at 56 in the z/OS rows, and at 58
// after PO-E. Lines without a Dsorg are taken as members, so "MEMBER22" alone is a file, but the
// 14-character "LONGMEMBERNAME" is not. In JES rows the second word is the name and the
// information starts after it.
const ListingCase kMvsCases[] = {
    {kIbmMvs, "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname", '-', ""},
    {kIbmMvs, "WRK001 3390   1995/01/15  1   15  FB    80  6160  PO  USER.CNTL", 'd', "USER.CNTL"},
    {kIbmMvs, "WRK001 3390   1995/01/15  1    1  FB    80  6160  PS  USER.DATA", 'f', "USER.DATA",
     0, "WRK001 3390   1995/01/15  1    1  FB    80  6160  PS "},
    {kIbmMvs, "MEMBER1   01.00 1995/01/15 1995/01/15 14:05    10    10     0 USER1", 'f', "MEMBER1",
     0, "01.00 1995/01/15 1995/01/15 14:05    10    10     0 USER1"},
    {kIbmMvs, "MEMBER22", 'f', "MEMBER22"},
    {kIbmMvs, "MEMBER3  ", 'f', "MEMBER3"},
    {kIbmMvs, " Name     VV.MM   Created       Changed      Size  Init   Mod   Id", '-', ""},
    {kIbmMvs, "LONGMEMBERNAME", '-', ""},
    // z/OS: a wider Lrecl moves the name; PO-E is partitioned too; migrated data sets.
    {kIbmMvs, "SAVE01 3390   2004/06/23  1    1  FB     128  6144  PO  INCOMING.RPTBM024.D061704",
     'd', "INCOMING.RPTBM024.D061704"},
    {kIbmMvs, "SAVE02 3390   2004/06/23  1    1  FB     128  6144  PO-E  INCOMING.RPTBM025.D061704",
     'd', "INCOMING.RPTBM025.D061704"},
    {kIbmMvs, "SAVE00 3390   2004/06/23  1    1  FB     128  6144  PS  INCOMING.RPTBM023.D061704",
     'f', "INCOMING.RPTBM023.D061704", 0, "SAVE00 3390   2004/06/23  1    1  FB     128  6144  PS"},
    {kIbmMvs, "Migrated                                                file5.I", 'f', "file5.I"},
    {kIbmMvs, "ONE.LONG.WORD.WITHOUT.ANY.BLANK.THAT.FILLS.MORE.THAN.FIFTY.FIVE.COLUMNS", '-', ""},
    // JES spool: one file per job, named by its job id.
    {kIbmMvs, "JOBNAME  JOBID    OWNER    STATUS CLASS", '-', ""},
    {kIbmMvs, "IBMUSER1 JOB01906 IBMUSER  OUTPUT A        RC=0000 3 spool files", 'f', "JOB01906",
     0, "IBMUSER  OUTPUT A        RC=0000 3 spool files"},
    {kIbmMvs, "IBMUSER  TSU01830 IBMUSER  ACTIVE TSU", 'f', "TSU01830", 0, "IBMUSER  ACTIVE TSU"},
    {kIbmMvs, "NIGHTLY  J0123456 OPER     INPUT  B", 'f', "J0123456", 0, "OPER     INPUT  B"},
};

// The user name is removed only as a whole first qualifier, in either case: for user ABC,
// "abc.X.Y" becomes "X.Y", while "ABCD.X" and a bare "ABC" stay as they are. PO between blanks
// makes a directory; after a tab it does not.
const ListingCase kMvsKnetCases[] = {
    {kIbmMvsKnet, "ABC.DATA.CNTL  PO  FB 80", 'd', "DATA.CNTL", 0, nullptr, true, {}, "ABC"},
    {kIbmMvsKnet, "abc.X.Y  PS  FB 80", 'f', "X.Y", 0, " PS  FB 80", true, {}, "ABC"},
    {kIbmMvsKnet, "ABCD.X  PS  FB", 'f', "ABCD.X", 0, " PS  FB", true, {}, "ABC"},
    {kIbmMvsKnet, "ABC", 'f', "ABC", 0, "", true, {}, "ABC"},
    {kIbmMvsKnet, "OTHER.SET\tPO ", 'f', "OTHER.SET", 0, "PO", true, {}, "ABC"},
};

// What decides differs by host. GCOS looks at the second character, "d" or "-", so "header line"
// is ignored. CDC Cyber needs digits in the size and date columns, and ignores a line that is too
// short. R1000 takes DIRECTORY and WORLD as directories and skips SESSION. CP-6 takes one word
// after the fixed columns, so "more" is dropped, and a line starting with a time is no entry.
// Spartacus names may hold blanks; Tandem accepts a name with nothing after it.
const ListingCase kMiscCases[] = {
    // OS-9
    {kOs9, "  Owner    Last modified  Attributes Sector Bytecount Name", '-', ""},
    {kOs9, "---------  -------------  ---------- ------ --------- ----", '-', ""},
    {kOs9, "   0.0     95/01/15 1405  d-ewrewr     A8       160 CMDS", 'd', "CMDS"},
    {kOs9, "   0.0     95/01/15 1405  ----r-wr     B2      1234 startup", 'f', "startup", 0,
     " 95/01/15 1405  ----r-wr     B2      1234"},
    // BULL GCOS
    {kBullGcos, " d  SMITH     0  95/01/15  SUBCAT", 'd', "SUBCAT"},
    {kBullGcos, " -  SMITH     1234  95/01/15 14:05  FILE1", 'f', "FILE1", 0,
     "1234  95/01/15 14:05 "},
    {kBullGcos, "header line", '-', ""},
    {kBullGcos, "ab cd", '-', ""},
    // CDC Cyber
    {kCdcCyber, "  MYFILE       IND  PUBLIC    12345 95/01/15 14:05", 'f', "MYFILE"},
    {kCdcCyber, "  MYFILE       IND  PUBLIC    ABCDE XX/01/15 14:05", '-', ""},
    {kCdcCyber, "  SHORT   12345", '-', ""},
    // IBM R1000
    {kIbmR1000, "ADA_UNITS  DIRECTORY  01/15/95", 'd', "ADA_UNITS"},
    {kIbmR1000, "PUBLIC  WORLD", 'd', "PUBLIC"},
    {kIbmR1000, "S_1  SESSION  01/15/95", '-', ""},
    {kIbmR1000, "MY_FILE  Ada  1234  01/15/95", 'f', "MY_FILE", 0, "Ada  1234  01/15/95"},
    // BULL CP-6
    {kBullCp6, "  1234  01/15/95 14:05  SMITH  READ  WRITE    MYFILE.TXT more", 'f', "MYFILE.TXT",
     0, "  1234  01/15/95 14:05  SMITH  READ  WRITE "},
    {kBullCp6, "12:34  01/15/95 14:05  SMITH  READ  WRITE    MYFILE.TXT", '-', ""},
    {kBullCp6, "  3 files listed in account SMITH on 95/01/15", '-', ""},
    {kBullCp6, "Last modified                                  x", '-', ""},
    // IBM Spartacus KNET
    {kSpartacusKnet, "  MY FILE   NAME        1234 95/01/15", 'f', "MY FILE   NAME", 0,
     "1234 95/01/15"},
    {kSpartacusKnet, "X", '-', ""},
    // Tandem
    {kTandem, "File         Code  EOF  Last Modification  Owner  RWEP", '-', ""},
    {kTandem, "MYFILE     101   1234  15-Jan-95 14:05  100,1  NUNU", 'f', "MYFILE", 0,
     "101   1234  15-Jan-95 14:05  100,1  NUNU"},
    {kTandem, "AB", 'f', "AB", 0, ""},
};

// Each table has its own instantiation name, so a failure points to its row counted from zero:
// VmsRsx/OtherRules.Line/2 is the third row of kVmsCases.
class OtherRules : public testing::TestWithParam<ListingCase> {};
// For a directory only the name is compared. For a file the size and information count too, and a
// row without information text demands that the entry has none.
TEST_P(OtherRules, Line) { ExpectListingCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(NameFirst, OtherRules, testing::ValuesIn(kNameFirstCases));
INSTANTIATE_TEST_SUITE_P(NameLast, OtherRules, testing::ValuesIn(kNameLastCases));
INSTANTIATE_TEST_SUITE_P(IbmVm, OtherRules, testing::ValuesIn(kIbmVmCases));
INSTANTIATE_TEST_SUITE_P(VmsRsx, OtherRules, testing::ValuesIn(kVmsCases));
INSTANTIATE_TEST_SUITE_P(NameWithSlash, OtherRules, testing::ValuesIn(kSlashCases));
INSTANTIATE_TEST_SUITE_P(MacPeter, OtherRules, testing::ValuesIn(kMacPeterCases));
INSTANTIATE_TEST_SUITE_P(IbmAs400, OtherRules, testing::ValuesIn(kAs400Cases));
INSTANTIATE_TEST_SUITE_P(IbmMvs, OtherRules, testing::ValuesIn(kMvsCases));
INSTANTIATE_TEST_SUITE_P(IbmMvsKnet, OtherRules, testing::ValuesIn(kMvsKnetCases));
INSTANTIATE_TEST_SUITE_P(Misc, OtherRules, testing::ValuesIn(kMiscCases));

// Keeps the order of the entries, so the comparisons below also check the order in which the
// parser added them.
std::vector<std::string> Texts(const std::vector<ListEntry>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(SplitEntry(i.text).first);
  return out;
}

TEST(Ka9q, TwoEntriesPerLineRightOneFirst) {
  ListingContext ctx = TestContext(kKa9qNos);
  RemoteLists out;
  // Four lines give three entries: two from the first line, one directory from the second, and
  // none from the disk summary or from "short.c", which has no columns after its name.
  ParseListingBuffer(
      "readme.txt    1234 14:05  1/15/95        b.txt         99 09:00  2/01/95\n"
      "pub/          512 14:05  1/15/95\n"
      "Disk size 1234 used 99\n"
      "short.c\n",
      ctx, out);
  EXPECT_EQ(Texts(out.files), (std::vector<std::string>{"b.txt", "readme.txt"}));
  EXPECT_EQ(Texts(out.dirs), (std::vector<std::string>{"pub"}));
  // The left entry's information runs up to the right one's column, so it keeps trailing blanks;
  // the right one ends with the line.
  EXPECT_EQ(SplitEntry(out.files[0].text).second, "99 09:00  2/01/95");
  EXPECT_EQ(SplitEntry(out.files[1].text).second, "1234 14:05  1/15/95       ");
}

// A line's meaning comes from the last section heading. "early.txt" stands before any heading and
// gives nothing, although the same kind of line after "Files:" is a file.
TEST(StratusVos, SectionsDecideAndStateOutlivesTheParse) {
  const char* listing =
      " w      4  seq          95-01-15 14:05:00  early.txt\n"
      "Files: 1  Blocks: 4\n"
      "\n"
      " w      4  seq          95-01-15 14:05:00  readme.txt\n"
      "Dirs: 1\n"
      " m      95-01-15 14:05:00  subdir\n"
      "Links: 1\n"
      " w      95-01-15 14:05:00  mylink -> %s#m1>target\n";
  // VLINK only moves the link between the lists: a directory when true, a file when false. Either
  // way its name ends before the arrow.
  for (bool vlink : {true, false}) {
    ListingContext ctx = TestContext(kStratusVos);
    ctx.vlink = vlink;
    VosSection section = VosSection::None;
    // The context holds just a pointer, so the section lives here and carries over from one parse
    // to the next.
    ctx.vos_section = &section;
    RemoteLists out;
    ParseListingBuffer(listing, ctx, out);
    std::vector<std::string> files = {"readme.txt"};
    std::vector<std::string> dirs = {"subdir"};
    (vlink ? dirs : files).push_back("mylink");
    EXPECT_EQ(Texts(out.files), files);
    EXPECT_EQ(Texts(out.dirs), dirs);
    EXPECT_EQ(section, VosSection::Links);
    // Parsing again continues in the links section: the early line is a link line now.
    RemoteLists again;
    // The line that gave nothing at first now gives one entry, because the section is still Links.
    // The sum of both lists is checked, as VLINK decides which one receives it.
    ParseListingBuffer(" w      4  seq          95-01-15 14:05:00  early.txt\n", ctx, again);
    EXPECT_EQ(again.dirs.size() + again.files.size(), 1u);
  }
}

}  // namespace
