// MLSD and MLST lines: facts, names kept byte for byte, the lines that are no entries, and the
// entries as the panes show them.
#include "engine/listing/mlsd_facts.h"

#include <cstdlib>
#include <ctime>

#include "engine/listing/host_type_numbers.h"
#include "listing_table.h"

namespace {

// Checks the parsing of MLSD and MLST replies, from a single line up to a whole buffer sorted into
// lists. A table row pairs a raw line with the entry it should give; the parameterised test feeds
// the line to ParseMlsdLine, stops early where no entry is due, and otherwise compares the fields
// and, if the row supplies it, the info text. Separate tests cover time stamps, the MLST form,
// local time and the split into directories and files. The local time test changes the time zone
// of the whole process and puts it back at its end.
struct MlsdCase {
  std::string_view line;
  char kind;  // 'f' file, 'd' dir, 'l' link, 'o' other, '-' no entry
  std::string_view name = {};
  // Left out or given as {}, this demands that the entry has no size. The info text still prints 0
  // for such an entry, so a missing size and a size of 0 can be told apart here but not there.
  std::optional<std::uint64_t> size = std::nullopt;
  // The date is the year less 1900, then month and day: 2005 gives 105 and so 1050302, 1999 gives
  // 990929. The size is right-aligned in ten columns, and a missing or invalid time shows as
  // 000000 00:00. A null pointer skips the check.
  const char* info = nullptr;  // MlsdInfoText in UTC
  std::string_view perm = {};
  // The digits of the fact are octal with or without a leading zero, so 0644 must give 420 and 755
  // must give 0755, which is 493. A value such as 999 has no octal reading and leaves the mode
  // empty.
  std::optional<unsigned> mode = std::nullopt;
  std::string_view target = {};  // a link's target
};

// GoogleTest uses this operator to name the failing row by its raw line; without it a failure
// would print the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const MlsdCase& c) { return os << '"' << c.line << '"'; }

using namespace std::string_view_literals;

// Values follow the field order of MlsdCase, and {} stands for a default in the middle of a row.
// The last row states its length of 21 because a view built from the bare literal would end at the
// NUL, and the rejection would go untested.
const MlsdCase kCases[] = {
    // pure-ftpd, as it lists the collected sample folder.
    {"type=file;size=1234;modify=20050302180600;UNIX.mode=0644;UNIX.uid=999;UNIX.gid=0;"
     "unique=fe00ga76287; plain.txt",
     'f',
     "plain.txt",
     1234,
     "1050302 18:06       1234",
     {},
     0644},
    {"type=file;size=3;modify=20261224064413;UNIX.mode=0644;unique=fe00ga7628a;  leading blank",
     'f',
     " leading blank",
     3,
     "1261224 06:44          3",
     {},
     0644},
    {"type=file;size=5;modify=20261224064413; name with  blanks.txt", 'f', "name with  blanks.txt",
     5, "1261224 06:44          5"},
    {"type=file;size=1;modify=20261224064413; 14:05 looks like time", 'f', "14:05 looks like time",
     1, "1261224 06:44          1"},
    {"type=file;size=2;modify=20261224064413; arrow -> in name", 'f', "arrow -> in name", 2,
     "1261224 06:44          2"},
    {"type=file;size=7;modify=20261224064413; latin1 \xe9t\xe9", 'f', "latin1 \xe9t\xe9", 7,
     "1261224 06:44          7"},
    {"type=dir;sizd=4096;modify=20261224064413;UNIX.mode=0755; sub dir",
     'd',
     "sub dir",
     {},
     "1261224 06:44          0",
     {},
     0755},
    {"type=OS.unix=slink:;size=9;modify=20261224064413;UNIX.mode=0777; link to plain",
     'l',
     "link to plain",
     9,
     "1261224 06:44          9",
     {},
     0777},
    {"type=unknown;size=0;modify=20261224064413;UNIX.mode=0644; tty0",
     'o',
     "tty0",
     0,
     "1261224 06:44          0",
     {},
     0644},
    {"type=cdir;sizd=4096;modify=20261224064413;UNIX.mode=0755; .", '-'},
    {"type=pdir;sizd=4096;modify=20261224064413;UNIX.mode=0755; ..", '-'},
    // proftpd: facts in another order, "symlink", perm on every entry.
    {"modify=20261224070811;perm=adfrw;size=9;type=OS.unix=symlink;unique=FE00UA783B1;"
     "UNIX.group=0;UNIX.groupname=nogroup;UNIX.mode=0777;UNIX.owner=999;UNIX.ownername=ftp; "
     "link to plain",
     'l', "link to plain", 9, "1261224 07:08          9", "adfrw", 0777},
    {"modify=20261224070811;perm=flcdmpe;type=dir;unique=FE00UA78451;UNIX.mode=0755; sub dir",
     'd',
     "sub dir",
     {},
     "1261224 07:08          0",
     "flcdmpe",
     0755},
    {"modify=20261224070811;perm=flcdmpe;type=pdir;unique=FE00UA783A1;UNIX.mode=0755; ..", '-'},
    // RFC 3659 examples and other servers: fact names in any case, perm, fractions, 64 bits.
    {"Type=file;Size=5368709120;Modify=19990929003355.237;Perm=adfrw; big.iso", 'f', "big.iso",
     5368709120ull, "990929 00:33 5368709120", "adfrw"},
    {"TYPE=DIR;MODIFY=20000101000000;PERM=flcdmpe; a;b=c d",
     'd',
     "a;b=c d",
     {},
     "1000101 00:00          0",
     "flcdmpe"},
    {"type=OS.unix=slink:/usr/share/doc;modify=20200202020202; docs",
     'l',
     "docs",
     {},
     "1200202 02:02          0",
     {},
     {},
     "/usr/share/doc"},
    // Found by the MLSD fuzz target: the last type fact decides, and a link target given by an
    // earlier one does not stay with an entry that is no link.
    {"type=OS.unix=slink:/etc;type=file;size=4; not a link", 'f', "not a link", 4},
    {"type=OS.unix=slink:/etc;type=OS.unix=slink:/usr; twice",
     'l',
     "twice",
     {},
     {},
     {},
     {},
     "/usr"},
    {"type=file;size=1;unix.mode=755; run\xe4\xb8\xad",
     'f',
     "run\xe4\xb8\xad",
     1,
     "000000 00:00          1",
     {},
     0755},
    {"type=file;size=10 no-final-semicolon", 'f', "no-final-semicolon", 10},
    {" facts-left-out", 'f', "facts-left-out", {}, "000000 00:00          0"},
    {"type=file;size=3; crlf.txt\r\n", 'f', "crlf.txt", 3},
    // Values out of their form are left out; the entry stays.
    {"type=file;size=12x;modify=20051332000000;UNIX.mode=999; odd",
     'f',
     "odd",
     {},
     "000000 00:00          0"},
    {"type=file;size=99999999999999999999999; huge", 'f', "huge", {}},
    {"type=file;modify=20240230120000; feb30", 'f', "feb30", {}, "000000 00:00          0"},
    {"type=file;modify=20240229120000.5; leap", 'f', "leap", {}, "1240229 12:00          0"},
    // Not entries.
    {"type=file;size=1;", '-'},
    {"type=file;size=1; ", '-'},
    {"", '-'},
    {"type=file;size;modify=20000101000000; nofact", '-'},
    {"=file; noname", '-'},
    {"type=file; cr\rinside", '-'},
    {std::string_view("type=file; nul\0inside", 21), '-'},
};

class MlsdLines : public testing::TestWithParam<MlsdCase> {};

TEST_P(MlsdLines, Line) {
  const MlsdCase& c = GetParam();
  auto entry = ParseMlsdLine(c.line);
  // A rejected line has no fields to compare, so the row's remaining defaults are not looked at.
  if (c.kind == '-') {
    EXPECT_FALSE(entry.has_value());
    return;
  }
  ASSERT_TRUE(entry.has_value());
  // Indexed by the numeric value of the entry's kind, so file, directory, link and other must keep
  // the numbers 0 to 3 in this order.
  const char kinds[] = {'f', 'd', 'l', 'o'};
  EXPECT_EQ(kinds[static_cast<int>(entry->kind)], c.kind);
  EXPECT_EQ(entry->name, c.name);
  EXPECT_EQ(entry->size, c.size);
  EXPECT_EQ(entry->perm, c.perm);
  EXPECT_EQ(entry->unix_mode, c.mode);
  EXPECT_EQ(entry->link_target, c.target);
  if (c.info) {
    EXPECT_EQ(MlsdInfoText(*entry, false), c.info);
  }
}

INSTANTIATE_TEST_SUITE_P(Facts, MlsdLines, testing::ValuesIn(kCases));

// Fourteen digits are required, with an optional fraction after a point. The rejected forms are
// one digit short, a point with no digits after it, a trailing letter and hour 24.
TEST(MlsdTime, FieldsAndSecondsSince1970) {
  auto t = ParseMlsdTime("20050302180644.0123");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->year, 2005u);
  EXPECT_EQ(t->second, 44u);
  // The fraction counts to three digits: .0123 is read as 012, which makes 12 milliseconds, and
  // the fourth digit is dropped.
  EXPECT_EQ(t->millis, 12u);
  EXPECT_EQ(t->unix_seconds, 1109786804);
  EXPECT_EQ(ParseMlsdTime("19700101000000")->unix_seconds, 0);
  // Times before 1970 are negative, so -1 is a valid result and a failure has to show as an empty
  // return value instead.
  EXPECT_EQ(ParseMlsdTime("19691231235959")->unix_seconds, -1);
  // 2100 is no leap year although it divides by 4. Counting a 29 February there would give 86400
  // seconds more.
  EXPECT_EQ(ParseMlsdTime("21000301000000")->unix_seconds, 4107542400);
  EXPECT_FALSE(ParseMlsdTime("2005030218064"));
  EXPECT_FALSE(ParseMlsdTime("20050302180644."));
  EXPECT_FALSE(ParseMlsdTime("20050302180644x"));
  EXPECT_FALSE(ParseMlsdTime("20050302240000"));
}

// The blank in front is part of the MLST form and required: the same kind of line without it gives
// no entry. The blank after the last semicolon ends the facts, so later blanks belong to the name,
// which may be a full path.
TEST(Mlst, TheEntryLineStartsWithOneBlank) {
  auto e = ParseMlstLine(" type=file;size=4;modify=20050302180600; /pub/read me.txt");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "/pub/read me.txt");
  EXPECT_EQ(e->size, 4u);
  EXPECT_FALSE(ParseMlstLine("type=file;size=4; x"));
}

// The modification time is UTC; the pane shows local time, as for local files.
TEST(MlsdInfo, LocalTimeAndTheLongForm) {
  const char* old_tz = std::getenv("TZ");
  // Copied before setenv, which may invalidate the text getenv points to. Afterwards old_tz serves
  // just to tell an unset variable from a set one.
  std::string saved = old_tz ? old_tz : "";
  // EST5 is five hours behind UTC with no summer time, so 03:06 on 2 March becomes 22:06 on 1
  // March and the date has to change along with the hour.
  setenv("TZ", "EST5", 1);
  // The C library takes up the changed variable here, and again after the restore below.
  tzset();
  auto e = ParseMlsdLine("type=file;size=1234;modify=20050302030600; early.txt");
  ASSERT_TRUE(e);
  EXPECT_EQ(MlsdInfoText(*e), "1050301 22:06       1234");
  // The long form pads the name to twelve characters before the tab; early.txt has nine and gets
  // three blanks.
  EXPECT_EQ(MlsdFileEntryText(*e, true), "early.txt   \t| 1050301 22:06       1234");
  EXPECT_EQ(MlsdFileEntryText(*e, false), "early.txt");
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// A whole listing into the lists, as the LIST rules fill them.
TEST(MlsdListing, DirectoriesLinksAndFiles) {
  // The buffer mixes entries with lines that must vanish: the cdir and pdir entries and one
  // without facts. The last line has no line end and must still be read.
  const char* listing =
      "type=cdir;modify=20261224064413; .\r\n"
      "type=pdir;modify=20261224064413; ..\r\n"
      "type=dir;modify=20261224064413; sub dir\r\n"
      "type=OS.unix=slink:;size=9;modify=20261224064413; link to plain\r\n"
      "type=file;size=5368709120;modify=20261224064413; big.iso\r\n"
      "type=file;size=3;modify=20261224064413;  leading blank\r\n"
      "garbage line without facts\r\n"
      "type=unknown;size=0;modify=20261224064413; fifo";
  // The vlink setting decides which list a link joins, so the same listing is parsed once each
  // way.
  for (bool vlink : {true, false}) {
    ListingContext ctx = TestContext(host::kUnix);
    ctx.vlink = vlink;
    // With the long form off, the file texts are bare names and can be compared directly.
    ctx.longdir = false;
    RemoteLists out;
    ParseMlsdBuffer(listing, ctx, out);
    std::vector<std::string> dirs, files;
    std::vector<long> values;
    for (const auto& d : out.dirs) dirs.push_back(d.text);
    for (const auto& f : out.files) {
      files.push_back(f.text);
      values.push_back(f.value);
    }
    std::vector<std::string> want_dirs = {"sub dir"};
    std::vector<std::string> want_files = {"big.iso", " leading blank", "fifo"};
    std::vector<long> want_values = {5368709120L, 3, 0};  // sizes are 64-bit
    if (vlink) {
      // Listing order is kept, so the link follows the directory that came before it.
      want_dirs.push_back("link to plain");
    } else {
      // The link precedes big.iso in the listing and therefore comes first among the files.
      want_files.insert(want_files.begin(), "link to plain");
      want_values.insert(want_values.begin(), 0);  // a link carries no size
    }
    EXPECT_EQ(dirs, want_dirs);
    EXPECT_EQ(files, want_files);
    EXPECT_EQ(values, want_values);
    // Set by " leading blank", whose 14 characters include the blank in front. The link has 13, so
    // the result does not depend on the list it joins.
    EXPECT_EQ(out.widest, 14u);
  }
}

}  // namespace
