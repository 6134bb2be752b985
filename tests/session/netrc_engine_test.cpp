// The .netrc reader as curl and lftp read the file: entries, the default entry, quoted tokens,
// macros and comments skipped; and the private-file check the command line reads it through.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/session/netrc.h"
#include "platform/net/files.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

TEST(Netrc, TheEntryForAHostAndLogin) {
  const std::string file =
      "# my hosts\n"
      "machine ftp.example.org login joe password s3cret\n"
      "machine FILES.example.org\n"
      "  login ann\n"
      "  password \"two words \\\"q\\\" \\\\ end\"\n"
      "  account acct1\n"
      "macdef init\n"
      "cd /pub\n"
      "machine evil.example.org login mallory password nope\n"
      "\n"
      "machine ftp.example.org login bob password b0b\n"
      "machine nopass.example.org login pat\n"
      "default login anonymous password me@example.org\n";
  // Parsed once for all cases; each lookup then works on the same list.
  const std::vector<NetrcEntry> entries = ParseNetrc(file);
  const struct {
    const char* host;
    const char* login;  // asked for; "" = any
    bool found;
    const char* user;
    bool has_password;
    const char* password;
    const char* account;
  } cases[] = {
      {"ftp.example.org", "", true, "joe", true, "s3cret", ""},
      {"ftp.example.org", "bob", true, "bob", true, "b0b", ""},
      {"FTP.Example.ORG", "joe", true, "joe", true, "s3cret", ""},  // names without case
      {"files.example.org", "", true, "ann", true, "two words \"q\" \\ end", "acct1"},
      // The macro's lines are its own: the "machine" in it is no entry.
      {"evil.example.org", "", true, "anonymous", true, "me@example.org", ""},
      {"nopass.example.org", "", true, "pat", false, "", ""},
      // A host named with another login: not the default entry's.
      {"ftp.example.org", "zoe", false, "", false, "", ""},
      {"other.example.org", "", true, "anonymous", true, "me@example.org", ""},
      {"other.example.org", "anonymous", true, "anonymous", true, "me@example.org", ""},
      {"other.example.org", "joe", false, "", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.login);
    const std::optional<NetrcEntry> e = FindNetrcEntry(entries, c.host, c.login);
    // Fatal, because the lines below read through the optional, which must not be done when it is
    // empty. Cases that expect no entry end at the next line.
    ASSERT_EQ(e.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(e->login, c.user);
    // Tells an entry without a password from one whose password is empty: pat's entry is found,
    // but with has_password false and an empty string.
    EXPECT_EQ(e->has_password, c.has_password);
    EXPECT_EQ(e->password, c.password);
    EXPECT_EQ(e->account, c.account);
  }
}

// The parser reports no errors, so each case shows what is left of a damaged text. A keyword
// without its value at the end leaves the field empty, an unclosed quote runs to the end of the
// text, and the value of an unknown word such as "port 2121" does no harm to the fields after it.
TEST(Netrc, BrokenFilesAreReadAsFarAsTheyGo) {
  const struct {
    const char* what;
    const char* text;
    const char* host;
    bool found;
    const char* password;
  } cases[] = {
      {"empty", "", "h", false, ""},
      {"a login before any machine", "login x password y\n", "h", false, ""},
      {"no value at the end", "machine h login joe password", "h", true, ""},
      {"an unclosed quote", "machine h login joe password \"abc", "h", true, "abc"},
      {"tabs and CR LF", "machine\th\r\n\tlogin joe\r\n\tpassword pw\r\n", "h", true, "pw"},
      {"words it does not know", "machine h port 2121 login joe password pw", "h", true, "pw"},
      {"a comment", "#machine h login joe password no\nmachine h login joe password pw", "h", true,
       "pw"},
      {"a macro to the end", "macdef x\nmachine h login joe password pw\n", "h", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // No login is passed, so any login of the host will do. The entry is held by value and
    // outlives the temporary list it was found in.
    const std::optional<NetrcEntry> e = FindNetrcEntry(ParseNetrc(c.text), c.host);
    ASSERT_EQ(e.has_value(), c.found);
    if (c.found) EXPECT_EQ(e->password, c.password);
  }
}

// Read only when no one but its owner may read it; the check is made on the file opened.
TEST(Netrc, APrivateFileIsReadAndAnyOtherIsNot) {
  const fs::path dir = testdirs::NewDir("netrc");
  fs::create_directories(dir);
  const struct {
    const char* what;
    unsigned mode;  // 0: not made
    bool folder;
    plat::PrivateFile::State state;
  } cases[] = {
      {"mode 600", 0600, false, plat::PrivateFile::State::kRead},
      {"mode 400", 0400, false, plat::PrivateFile::State::kRead},
      {"group may read", 0640, false, plat::PrivateFile::State::kRefused},
      {"others may read", 0604, false, plat::PrivateFile::State::kRefused},
      {"others may write", 0602, false, plat::PrivateFile::State::kRefused},
      {"a folder", 0700, true, plat::PrivateFile::State::kRefused},
      {"missing", 0, false, plat::PrivateFile::State::kMissing},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own name, netrc0, netrc1 and so on, so no file or mode carries over from
    // the case before. The number also advances for the missing file, whose path is never created.
    const fs::path p = dir / ("netrc" + std::to_string(n++));
    if (c.folder) {
      fs::create_directories(p);
    } else if (c.mode != 0) {
      // The stream is a temporary, closed at the end of this statement, so the text is on file
      // before the mode changes and the read follows.
      std::ofstream(p) << "machine h login joe password pw\n";
    }
    // The mode is set explicitly because that of a new file depends on the umask. It comes after
    // the writing, as a file of mode 0400 could not be opened for writing by an ordinary user.
    if (c.mode != 0) ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
    const plat::PrivateFile f = plat::read_private_file(p.string());
    EXPECT_EQ(f.state, c.state) << f.why;
    if (c.state == plat::PrivateFile::State::kRead) {
      EXPECT_EQ(f.text, "machine h login joe password pw\n");
    } else {
      // Refused and missing files alike give no text but do give a reason, which the caller can
      // show.
      EXPECT_EQ(f.text, "");
      EXPECT_FALSE(f.why.empty());
    }
  }
  // Someone else's file, private or not, is not this user's login (only root can make one).
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    // getpwnam returns null for an unknown name, and the chown below reads the entry's ids.
    ASSERT_NE(nobody, nullptr);
    const fs::path p = dir / "theirs";
    std::ofstream(p) << "machine h login joe password pw\n";
    // Mode 0600 would pass for the user's own file, so the owner is the only ground left for
    // refusing this one. The exact text of the reason below confirms that it was the owner that
    // counted.
    ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
    ASSERT_EQ(::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const plat::PrivateFile f = plat::read_private_file(p.string());
    EXPECT_EQ(f.state, plat::PrivateFile::State::kRefused);
    EXPECT_EQ(f.why, "it belongs to another user");
  }
}

}  // namespace
