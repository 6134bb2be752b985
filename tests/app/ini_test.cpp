// KORVEL.INI semantics: case, defaults, removal, "%u", untouched lines, atomic replace, damage.
#include "platform/net/ini.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/test_dirs.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

// Drives the ini calls against a real file in a scratch folder. Put lays down exact bytes, the
// calls read or edit the file by path, and Get fetches the bytes back, so most tests compare the
// whole file and catch any line that moved, vanished or changed its ending. The tests share no
// file contents, because SetUp empties the folder first.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("ini");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "KORVEL.INI").string();
  }
  // The error_code overloads do not throw, so cleanup cannot hide a test's own failure. Full owner
  // rights come first because a folder without write permission could not be emptied.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
  // are on disk before the next ini call, and binary mode keeps \r\n and junk bytes as given.
  void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  // Gives an empty string when the file cannot be opened.
  std::string Get() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(IniTest, ReadsCaseInsensitivelyWithDefaultsAndCut) {
  Put("; comment\n[_CONFIG_]\n  Viewer = gedit  \nVERBOSE=1\nNEG=65525\nJUNK=abc\nEMPTY=\n"
      "SIGNED= -3x\nBIG=70000\n");
  // A size of 0 returns the whole value; a size of 4 leaves room for three characters, so "gedit"
  // comes back as "ged".
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::size_t size;
    const char* want;
  } cases[] = {
      {"_config_", "VIEWER", "notepad", 0, "gedit"},
      {"_Config_", "viewer", "notepad", 4, "ged"},  // size-1 characters
      {"_config_", "MISSING", "dflt", 0, "dflt"},
      {"nosuch", "VIEWER", "dflt", 0, "dflt"},
      {"_config_", "EMPTY", "dflt", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini_read_string(path_, c.section, c.key, c.def, c.size), c.want) << c.key;
  }
  EXPECT_EQ(ini_read_int(path_, "_config_", "verbose", 0), 1u);
  // Integers come back as unsigned 16-bit values, and callers cast to get the sign: 65525 - 65536
  // = -11.
  EXPECT_EQ(static_cast<std::int16_t>(ini_read_int(path_, "_config_", "NEG", 0)), -11);
  EXPECT_EQ(ini_read_int(path_, "_config_", "JUNK", 7), 0u);   // no digits
  EXPECT_EQ(ini_read_int(path_, "_config_", "EMPTY", 7), 7u);  // empty value: default
  // Leading blanks are skipped, the minus sign counts, and reading stops at the first non-digit,
  // so " -3x" is -3.
  EXPECT_EQ(static_cast<std::int16_t>(ini_read_int(path_, "_config_", "SIGNED", 0)), -3);
  // Only the low 16 bits survive: 70000 - 65536 = 4464.
  EXPECT_EQ(ini_read_int(path_, "_config_", "BIG", 0), 70000u & 0xFFFFu);
  EXPECT_EQ(ini_read_int(path_, "_config_", "ABSENT", 4096), 4096u);
  EXPECT_EQ(static_cast<std::int16_t>(ini_read_int(path_, "_config_", "ABSENT", -11)), -11);
  // A missing file reads like a missing key and gives the default.
  EXPECT_EQ(ini_read_string((dir_ / "none.ini").string(), "a", "b", "d"), "d");
}

TEST_F(IniTest, WritesKeepEverythingElse) {
  const std::string before =
      "; KORVEL settings\r\n[_config_]\r\nVIEWER=gedit\r\n; keep me\r\nHASH=1\r\n\r\n"
      "[site one]\r\nHOST=ftp.example.org\r\n";
  Put(before);
  ASSERT_TRUE(ini_write_string(path_, "_CONFIG_", "viewer", std::string_view("vi")));
  // Stored in its unsigned 16-bit form, 65525. The new key goes after the section's last key,
  // HASH, and before the blank line that sets off the next section.
  ASSERT_TRUE(ini_write_int(path_, "_config_", "FHEIGHT", -11));
  // A section that does not exist yet is added at the end after a blank line, using the file's own
  // \r\n endings.
  ASSERT_TRUE(ini_write_string(path_, "new", "K", std::string_view("v")));
  EXPECT_EQ(Get(),
            "; KORVEL settings\r\n[_config_]\r\nVIEWER=vi\r\n; keep me\r\nHASH=1\r\n"
            "FHEIGHT=65525\r\n\r\n[site one]\r\nHOST=ftp.example.org\r\n\r\n[new]\r\nK=v\r\n");
  // Removing keys: the last key of a section takes the section with it.
  ASSERT_TRUE(ini_write_string(path_, "site one", "host", std::nullopt));
  ASSERT_TRUE(ini_write_string(path_, "NEW", "k", std::nullopt));
  ASSERT_TRUE(ini_write_string(path_, "_config_", "FHEIGHT", std::nullopt));
  // Removing a key that is not there counts as success and leaves the file alone.
  ASSERT_TRUE(ini_write_string(path_, "_config_", "NOSUCH", std::nullopt));
  // A removed section takes everything up to the next header, its trailing blank line included.
  // The one blank line left here is the one that ended _config_.
  EXPECT_EQ(Get(), "; KORVEL settings\r\n[_config_]\r\nVIEWER=vi\r\n; keep me\r\nHASH=1\r\n\r\n");
  EXPECT_EQ(ini_section_names(path_), std::vector<std::string>{"_config_"});
  EXPECT_EQ(ini_key_names(path_, "_CONFIG_"), (std::vector<std::string>{"VIEWER", "HASH"}));
}

TEST_F(IniTest, RemoveSectionAndEnumerate) {
  Put("[a]\nx=1\n[B]\ny=2\n;c\n[a]\nz=3\n[c]\nw=4\n");
  // A repeated name is listed once, at its first place and in its first spelling.
  EXPECT_EQ(ini_section_names(path_), (std::vector<std::string>{"a", "B", "c"}));
  EXPECT_EQ(ini_read_string(path_, "a", "z", "none"), "none");  // first section of a name wins
  ASSERT_TRUE(ini_remove_section(path_, "A"));
  // Both [a] sections go, although reads only ever look at the first; otherwise the second would
  // come to life with z=3. The ";c" line stays because it belongs to [B], and it leaves with [B]
  // in the next removal.
  EXPECT_EQ(Get(), "[B]\ny=2\n;c\n[c]\nw=4\n");
  ASSERT_TRUE(ini_remove_section(path_, "b"));
  EXPECT_EQ(Get(), "[c]\nw=4\n");
}

TEST_F(IniTest, NewFileIsPrivateAndExistingModeKeptUnlessOthersCanRead) {
  std::string nested = (dir_ / "cfg" / "korvel" / "KORVEL.INI").string();
  ASSERT_TRUE(ini_write_int(nested, "_config_", "HASH", 0));  // folder created on first write
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ini_read_int(nested, "_config_", "HASH", 1), 0u);

  // A private mode is kept; one that lets group or others read becomes 0600, and says so.
  std::vector<std::string> notices;
  ini_set_notice_hook([&notices](const std::string& t) { notices.push_back(t); });
  // Only read access for group or others triggers the change: 0700 stays as it is, while 0640 and
  // 0604 each drop to 0600 with one notice.
  struct Row {
    mode_t before, after;
    bool told;
  } rows[] = {{0700, 0700, false}, {0600, 0600, false}, {0640, 0600, true}, {0604, 0600, true}};
  for (const Row& r : rows) {
    notices.clear();
    Put("[a]\nx=1\n");
    ::chmod(path_.c_str(), r.before);
    ASSERT_TRUE(ini_write_int(path_, "a", "y", 2));
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, r.after) << std::oct << r.before;
    ASSERT_EQ(notices.size(), r.told ? 1u : 0u) << std::oct << r.before;
    if (r.told) EXPECT_NE(notices[0].find("mode 0600"), std::string::npos) << notices[0];
  }
  // The hook refers to the local vector above and must not outlive it.
  ini_set_notice_hook(nullptr);
  // No temporary file is left beside it.
  int files = 0;
  // The iterator does not descend, so the nested file made earlier is not counted and the single
  // regular file is KORVEL.INI itself.
  for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(IniTest, ReplaceSectionWritesItsKeysInOneGoAndKeepsTheRest) {
  struct Case {
    const char* name;
    const char* before;
    // Written in this order right after the header; an old line with the same key is dropped, as
    // UID=old is in the second case.
    std::vector<IniEntry> entries;
    // Keys the caller manages but is not writing now. Their old lines are dropped too, as PWD is
    // in the second case, while keys in neither list stay, as RECU and bell do.
    std::vector<std::string_view> owned;
    const char* after;
  } cases[] = {
      {"new section at the end",
       "[a]\nx=1",
       {{"HOST", "h"}, {"UID", "u"}},
       {},
       "[a]\nx=1\n\n[p]\nHOST=h\nUID=u\n"},
      {"owned keys go, others and comments stay after the new keys",
       "[P]\r\nUID=old\r\nRECU=1\r\n; note\r\nPWD=616365\r\nbell=0\r\n\r\n[z]\r\nk=v\r\n",
       {{"HOST", "h"}, {"UID", "u"}},
       {"PWD"},
       "[p]\r\nHOST=h\r\nUID=u\r\nRECU=1\r\n; note\r\nbell=0\r\n\r\n[z]\r\nk=v\r\n"},
      {"later copies of the section go",
       "[p]\nHOST=a\n[q]\nk=1\n[ P ]\nHOST=b\nX=2\n",
       {{"HOST", "c"}},
       {},
       "[p]\nHOST=c\n[q]\nk=1\n"},
      {"no entries and every key owned leaves the header", "[p]\nHOST=a\n", {}, {"HOST"}, "[p]\n"},
  };
  // The header takes the caller's spelling, so [P] becomes [p]. Names match without regard to case
  // or surrounding blanks, so "[ P ]" counts as a later copy and goes whole, even its X=2, which
  // nobody owned.
  for (const Case& c : cases) {
    Put(c.before);
    EXPECT_TRUE(ini_replace_section(path_, "p", c.entries, c.owned)) << c.name;
    EXPECT_EQ(Get(), c.after) << c.name;
  }
  // Names or values that would add lines write nothing.
  Put("[p]\nHOST=a\n");
  EXPECT_FALSE(ini_replace_section(path_, "p", {{"HOST", "h\n[_config_]"}}, {}));
  EXPECT_FALSE(ini_replace_section(path_, "p]", {{"HOST", "h"}}, {}));
  // A line "K=V=h" could not be told from key K with the value "V=h".
  EXPECT_FALSE(ini_replace_section(path_, "p", {{"K=V", "h"}}, {}));
  EXPECT_EQ(Get(), "[p]\nHOST=a\n");
}

TEST_F(IniTest, SectionNamesAreTrimmedWhenWrittenAsWhenRead) {
  Put("[ work ]\nHOST=a\n");
  EXPECT_EQ(ini_read_string(path_, "work", "HOST", "-"), "a");
  EXPECT_EQ(ini_read_string(path_, "  work\t", "HOST", "-"), "a");
  // An existing header keeps its blanks and only gains the key, while a header created by the next
  // call is written trimmed.
  ASSERT_TRUE(ini_write_string(path_, " work ", "UID", std::string_view("u")));
  ASSERT_TRUE(ini_write_string(path_, " other ", "K", std::string_view("v")));
  EXPECT_EQ(Get(), "[ work ]\nHOST=a\nUID=u\n\n[other]\nK=v\n");
  EXPECT_EQ(ini_section_names(path_), (std::vector<std::string>{"work", "other"}));
  // Only blanks trim down to an empty name, which is refused.
  EXPECT_FALSE(ini_write_string(path_, "   ", "K", std::string_view("v")));
}

TEST_F(IniTest, StaleCopiesGoButOneBeingWrittenStays) {
  Put("[a]\nx=1\n");
  // Makes a file named like the temporary copy of KORVEL.INI: a leading dot, the file name,
  // another dot and a suffix, which has six characters in mkstemp's pattern.
  auto copy = [this](const char* suffix) {
    std::string p = (dir_ / (std::string(".KORVEL.INI.") + suffix)).string();
    std::ofstream(p) << "[p]\nPWD=616365\n";
    return p;
  };
  std::string stale1 = copy("a1B2c3"), stale2 = copy("zzzzzz");
  std::string live = copy("L1v3L1");
  std::string other = copy("toolong1");                           // not mkstemp's pattern
  std::string unrelated = (dir_ / ".OTHER.INI.abcdef").string();  // another file's copy
  std::ofstream(unrelated) << "x";
  // A writer still holds this one.
  int fd = ::open(live.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file description, so a sweep that opens the file anew meets the
  // lock even within this one process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // A symbolic link with the pattern's name is never followed nor removed.
  std::string link = (dir_ / ".KORVEL.INI.linkxx").string();
  // It points at a file that must survive, so a sweep that followed the link would show up in the
  // check on that file below.
  fs::create_symlink(unrelated, link);

  // Counts the files removed: the two unlocked copies with six-character suffixes.
  EXPECT_EQ(ini_remove_stale_copies(path_), 2);
  EXPECT_FALSE(fs::exists(stale1));
  EXPECT_FALSE(fs::exists(stale2));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_TRUE(fs::is_symlink(link));
  ::close(fd);
  // Closing the descriptor released the lock, so the same file now counts as stale.
  EXPECT_EQ(ini_remove_stale_copies(path_), 1);
  EXPECT_FALSE(fs::exists(live));
  EXPECT_EQ(Get(), "[a]\nx=1\n");
}

TEST_F(IniTest, RefusesNamesAndValuesThatWouldAddLines) {
  Put("[a]\nx=1\n");
  // Written as given, this value would end the line after "k=v" and open a section [evil] with a
  // key of its own.
  EXPECT_FALSE(ini_write_string(path_, "a", "k", std::string_view("v\n[evil]\nk=v")));
  EXPECT_FALSE(ini_write_string(path_, "a]\n[b", "k", std::string_view("v")));
  EXPECT_FALSE(ini_write_string(path_, "a", "k=j", std::string_view("v")));
  // An empty section name is refused as well.
  EXPECT_FALSE(ini_write_string(path_, "", "k", std::string_view("v")));
  EXPECT_EQ(Get(), "[a]\nx=1\n");
}

TEST_F(IniTest, DamagedFileReadsDefaultsAndWriteKeepsItsLines) {
  // The length is given because the text starts with a NUL, at which a plain C string would end.
  // Thirteen bytes take in the literal's closing NUL too.
  std::string junk("\x00\x01\xff\xfe garbage", 13);
  // Far longer than a line buffer of ordinary size, so a read that cut or split lines would lose
  // HASH below it or damage the write.
  std::string long_line(200000, 'q');
  std::string text = junk + "\n[_config_]\nno equals sign here\n" + long_line + "\n=novalue\n" +
                     "HASH=0\n[broken\n\x7f\x80=\x81\n";
  Put(text);
  EXPECT_EQ(ini_read_int(path_, "_config_", "HASH", 1), 0u);
  // A line without an equals sign is no key, even when its whole text is asked for.
  EXPECT_EQ(ini_read_string(path_, "_config_", "no equals sign here", "d"), "d");
  EXPECT_EQ(ini_read_int(path_, "_config_", "VERBOSE", 5), 5u);
  // "[broken" lacks its closing bracket and so is no header. _config_ therefore runs to the end of
  // the file, and the new key lands on the last line.
  ASSERT_TRUE(ini_write_int(path_, "_config_", "VERBOSE", 1));
  std::string after = Get();
  // Every old line is still there, in order; the new key joined the section.
  EXPECT_EQ(after, junk + "\n[_config_]\nno equals sign here\n" + long_line + "\n=novalue\n" +
                       "HASH=0\n[broken\n\x7f\x80=\x81\nVERBOSE=1\n");
}

// A write rebuilds the file from what it read, so going ahead after a failed read would throw away
// every old line. The write must fail instead, while reads fall back to the default.
TEST_F(IniTest, UnreadableFileIsNeverReplaced) {
  if (::geteuid() == 0) {
    // root reads anything: make the "file" a directory instead, which no one can read as text.
    fs::create_directories(dir_ / "dir.ini");
    std::string p = (dir_ / "dir.ini").string();
    EXPECT_EQ(ini_read_int(p, "_config_", "HASH", 1), 1u);
    EXPECT_FALSE(ini_write_int(p, "_config_", "HASH", 0));
    EXPECT_TRUE(fs::is_directory(p));
    return;
  }
  Put("[a]\nx=1\n");
  ::chmod(path_.c_str(), 0);
  EXPECT_EQ(ini_read_int(path_, "a", "x", 9), 9u);
  EXPECT_FALSE(ini_write_int(path_, "a", "y", 2));
  ::chmod(path_.c_str(), 0600);
  EXPECT_EQ(Get(), "[a]\nx=1\n");
}

// Random bytes, brackets, '=' and line ends: reads never fail, and a write changes nothing but
// the one key (every old line is still there, in order).
TEST_F(IniTest, RandomJunkSurvivesReadsAndWrites) {
  // The fixed seed gives the same 200 texts on every run, so a reported round number can be
  // reproduced.
  std::mt19937 rng(12345);
  // The explicit length keeps the text after the embedded NUL. Drawing mostly from this alphabet
  // makes headers, keys and broken line ends far more frequent than pure random bytes would.
  const std::string alphabet = std::string("[]=;\r\n \t\0\xff", 11) + "abcKEY_config_";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    int n = static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i) {
      text += (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    text += "\n";
    Put(text);
    // The results do not matter for these three reads; they only have to return on any input.
    ini_read_string(path_, "_config_", "KEY", "d");
    ini_read_int(path_, "a", "b", 3);
    ini_section_names(path_);
    ASSERT_TRUE(ini_write_int(path_, "_config_", "FRESHKEY", 42)) << round;
    EXPECT_EQ(ini_read_int(path_, "_config_", "FRESHKEY", 0), 42u) << round;
    ASSERT_TRUE(ini_write_string(path_, "_config_", "FRESHKEY", std::nullopt)) << round;
    // With the key gone again the default returns, so the removal hit the same section the write
    // had used.
    EXPECT_EQ(ini_read_int(path_, "_config_", "FRESHKEY", 7), 7u) << round;
    std::string after = Get();
    // Whatever went, went only as the fresh key's own line or a section it created.
    std::size_t at = 0;
    // Splits at \n only, so a \r stays part of its line and its loss would be noticed.
    std::istringstream old_lines(text);
    for (std::string line; std::getline(old_lines, line);) {
      if (line.find("FRESHKEY") != std::string::npos) continue;
      // The search resumes where the last match ended, so a line that survived but moved ahead of
      // its predecessor also fails.
      std::size_t found = after.find(line, at);
      ASSERT_NE(found, std::string::npos) << round << ": lost line";
      at = found + line.size();
    }
  }
}

TEST_F(IniTest, OutsideEditsAreSeenAtOnce) {
  Put("[a]\nHASH=0\n");
  EXPECT_EQ(ini_read_int(path_, "a", "HASH", 9), 0u);
  // A cache that compared size and modification time could still answer 0 here.
  Put("[a]\nHASH=1\n");  // same size, same second: still read anew
  EXPECT_EQ(ini_read_int(path_, "a", "HASH", 9), 1u);
  ::chmod(path_.c_str(), 0600);
  fs::remove(path_);
  EXPECT_EQ(ini_read_int(path_, "a", "HASH", 9), 9u);
}

TEST_F(IniTest, FileWithoutFinalNewline) {
  Put("[a]\nx=1");
  // The unfinished last line must get its newline first, or the result would be "x=1y=2".
  ASSERT_TRUE(ini_write_int(path_, "a", "y", 2));
  EXPECT_EQ(Get(), "[a]\nx=1\ny=2\n");
}

}  // namespace
