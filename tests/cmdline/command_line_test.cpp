// The command-line grammar, as a table.
#include "cmdline/command_line.h"

#include <gtest/gtest.h>

#include "cmdline/ftp_address.h"
#include "cmdline/tree_transfer.h"
#include "engine/session/session_profile.h"

namespace {

using Err = CommandLineRequest::Error;

struct Case {
  const char* line;
  Err error;
  bool send;
  char mode;
  const char* host;
  const char* path;
  const char* remote_name;
  const char* local;
};

TEST(CommandLineGrammar, Examples) {
  const Case cases[] = {
      {"ftp://host/pub/readme.txt", Err::kNone, false, 'I', "host", "pub/readme.txt", "readme.txt",
       ""},
      {"local:c:\\up\\a.txt host:/in/a.txt -ascii", Err::kNone, true, 'A', "host", "/in/a.txt",
       "a.txt", "c:/up/a.txt"},
      {"host:/pub/x.zip local:/tmp/y.zip", Err::kNone, false, 'I', "host", "/pub/x.zip", "x.zip",
       "/tmp/y.zip"},
      {"host:/pub/my-ascii-notes.txt", Err::kNone, false, 'A', "host", "/pub/mynotes.txt",
       "mynotes.txt", ""},
      {"host:/pub/dir/", Err::kNone, false, 'I', "host", "/pub/dir/", "", ""},
      {"ftp://host:21/path", Err::kNone, false, 'I', "host", "path", "path", ""},
      {"file://host/a/b", Err::kNone, false, 'I', "host", "a/b", "b", ""},
      {"//host/a/b", Err::kNone, false, 'I', "host", "a/b", "b", ""},
      {"//host:/a/b", Err::kNone, false, 'I', "host", "/a/b", "b", ""},
      {"-ascii host:/a.txt", Err::kNone, false, 'A', "host", "/a.txt", "a.txt", ""},
      {"127.0.0.1:file", Err::kNone, false, 'I', "127.0.0.1", "file", "file", ""},
      {"[::1]:/pub/a.txt", Err::kNone, false, 'I', "::1", "/pub/a.txt", "a.txt", ""},
      {"[2001:db8::7]:file", Err::kNone, false, 'I', "2001:db8::7", "file", "file", ""},
      {"[::1]/pub/a.txt", Err::kNoHostSeparator, false, 'I', "", "", "", ""},
      {"[::1", Err::kNoHostSeparator, false, 'I', "", "", "", ""},
      {"local:", Err::kSendWithoutName, true, 'I', "", "", "", ""},
      {"local: host:/x", Err::kSendWithoutName, true, 'I', "", "", "", ""},
      {"justaname", Err::kNoHostSeparator, false, 'I', "", "", "", ""},
      {"local:/tmp/a", Err::kNoHostSeparator, true, 'I', "", "", "", ""},
      // The path of an ftp:// URL is %-decoded; "%2F" is a slash, so "%2Fetc" is from the root.
      {"ftp://host/pub/my%20file.txt", Err::kNone, false, 'I', "host", "pub/my file.txt",
       "my file.txt", ""},
      {"ftp://host/%2Fetc/motd", Err::kNone, false, 'I', "host", "/etc/motd", "motd", ""},
      {"ftp://host/", Err::kNone, false, 'I', "host", ".", ".", ""},  // the login folder
      {"ftps://host:990/", Err::kNone, false, 'I', "host", ".", ".", ""},
      {"ftp://host/a%2fb", Err::kNone, false, 'I', "host", "a/b", "b", ""},
      {"ftps://host/r%C3%A9sum%C3%A9", Err::kNone, false, 'I', "host", "r\xC3\xA9sum\xC3\xA9",
       "r\xC3\xA9sum\xC3\xA9", ""},
      {"ftpes://host/a%25b", Err::kNone, false, 'I', "host", "a%b", "a%b", ""},
      {"ftp://host/100%", Err::kNone, false, 'I', "host", "100%", "100%", ""},
      {"ftp://host/a%2", Err::kNone, false, 'I', "host", "a%2", "a%2", ""},
      {"local:/tmp/up%20x ftp://host/in/up%20x", Err::kNone, true, 'I', "host", "in/up x", "up x",
       "/tmp/up%20x"},
      // The old forms are not URLs: their paths are taken as written.
      {"file://host/a%20b", Err::kNone, false, 'I', "host", "a%20b", "a%20b", ""},
      {"//host/a%20b", Err::kNone, false, 'I', "host", "a%20b", "a%20b", ""},
      {"host:/a%20b", Err::kNone, false, 'I', "host", "/a%20b", "a%20b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CommandLineRequest r = ParseCommandLine(c.line);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.send, c.send);
    EXPECT_EQ(r.mode, c.mode);
    if (c.error != Err::kNone) continue;
    EXPECT_EQ(r.host_part, c.host);
    EXPECT_EQ(r.remote_path, c.path);
    EXPECT_EQ(r.remote_name, c.remote_name);
    EXPECT_EQ(r.local_name, c.local);
  }
}

// "--ask-password" is a word of its own anywhere in the transfer; "-ask" first is the prompt
// for the whole line, and a name that holds the word keeps it.
TEST(CommandLineGrammar, AskPasswordIsAWordOfItsOwn) {
  const struct {
    const char* line;
    bool ask_password;
    const char* path;
    char mode;
  } cases[] = {
      {"host:/a --ask-password", true, "/a", 'I'},
      {"--ask-password ftp://host/a -ascii", true, "a", 'A'},
      {"host:/a--ask-password", false, "/a--ask-password", 'I'},
      {"host:/a", false, "/a", 'I'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLineRequest r = ParseCommandLine(c.line);
    EXPECT_EQ(r.error, Err::kNone);
    EXPECT_EQ(r.ask_password, c.ask_password);
    EXPECT_EQ(r.remote_path, c.path);
    EXPECT_EQ(r.mode, c.mode);
  }
}

TEST(CommandLineGrammar, AddressesAreReadAsUrlsWithUserInformation) {
  struct Url {
    const char* line;
    Err error;
    const char* host;
    const char* path;
    const char* user;  // nullptr: none given
    const char* password;
    unsigned port;
  } cases[] = {
      {"ftp://joe:s3cret@host:2121/pub/a.txt", Err::kNone, "host", "pub/a.txt", "joe", "s3cret",
       2121},
      {"ftp://joe@host/a", Err::kNone, "host", "a", "joe", nullptr, 0},
      {"ftp://j%40e:p%3Aw%2Fd%25@host/a", Err::kNone, "host", "a", "j@e", "p:w/d%", 0},
      {"ftp://joe:pa@ss@host/a", Err::kNone, "host", "a", "joe", "pa@ss", 0},  // last "@"
      // A backslash is a slash in a path, but part of a password.
      {"ftp://joe:12\\34@host\\pub\\a", Err::kNone, "host", "pub/a", "joe", "12\\34", 0},
      {"\\\\joe:p\\w@host/a", Err::kNone, "host", "a", "joe", "p\\w", 0},
      {"ftp://host\\pub\\a", Err::kNone, "host", "pub/a", nullptr, nullptr, 0},
      {"ftp://joe:100%@host/a", Err::kNone, "host", "a", "joe", "100%", 0},  // no escape: kept
      {"ftp://joe:@host/a", Err::kNone, "host", "a", "joe", "", 0},
      {"ftp://[::1]:2121/a", Err::kNone, "::1", "a", nullptr, nullptr, 2121},
      {"ftp://u:p@[::1]/a", Err::kNone, "::1", "a", "u", "p", 0},
      {"ftp://[::1/a", Err::kBadAddress},
      {"file://u:p@host/a/b", Err::kNone, "host", "a/b", "u", "p", 0},
      {"//u:p@host/a/b", Err::kNone, "host", "a/b", "u", "p", 0},
      {"ftp://host/pub/x@y:z", Err::kNone, "host", "pub/x@y:z", nullptr, nullptr, 0},
      {"ftp://host:0/a", Err::kBadAddress},
      {"ftp://host:65536/a", Err::kBadAddress},
      {"ftp://host:21x/a", Err::kBadAddress},
      {"ftp://joe:pw@/a", Err::kBadAddress},
      {"ftp://joe:pw@host", Err::kNoHostSeparator},
      {"joe@host:/pub/a", Err::kUserInfoNeedsUrl},
      {"joe:secret@host:/pub/a", Err::kUserInfoNeedsUrl},
      {"host:/pub/mail@home.txt", Err::kNone, "host", "/pub/mail@home.txt", nullptr, nullptr, 0},
      // A decoded NUL, CR or LF would end the command it is sent in and start another.
      {"ftp://host/a%0D%0ADELE%20b", Err::kLineBreakInAddress},
      {"ftp://host/a%0Ab", Err::kLineBreakInAddress},
      {"ftp://host/a%00b", Err::kLineBreakInAddress},
      {"ftp://joe%0D%0A:pw@host/a", Err::kLineBreakInAddress},
      {"ftps://joe:pw%0aPASS%20x@host/a", Err::kLineBreakInAddress},
      {"ftp://joe:p%00w@host/a", Err::kLineBreakInAddress},
      {"//joe:p%0Dw@host/a", Err::kLineBreakInAddress},
      {"ftp://joe:p%09w@host/a", Err::kNone, "host", "a", "joe", "p\tw", 0},  // a tab is kept
  };
  for (const Url& c : cases) {
    SCOPED_TRACE(c.line);
    CommandLineRequest r = ParseCommandLine(c.line);
    EXPECT_EQ(r.error, c.error);
    if (c.error != Err::kNone) continue;
    EXPECT_EQ(r.host_part, c.host);
    EXPECT_EQ(r.remote_path, c.path);
    EXPECT_EQ(r.has_user, c.user != nullptr);
    EXPECT_EQ(r.user, c.user ? c.user : "");
    EXPECT_EQ(r.has_password, c.password != nullptr);
    EXPECT_EQ(r.password, c.password ? c.password : "");
    EXPECT_EQ(r.port, c.port);
    // The password is never part of what is sent as the path.
    if (c.password && *c.password) EXPECT_EQ(r.remote_path.find(c.password), std::string::npos);
  }
}

// ftps:// is TLS from the first byte, ftpes:// explicit TLS required; ftp:// and host:path
// leave the choice to the profile (-1).
TEST(CommandLineGrammar, TheTlsSchemesSayHowToEncrypt) {
  const struct {
    const char* line;
    int tls_mode;
    const char* host;
    const char* path;
    std::uint16_t port;
  } cases[] = {
      {"ftps://host/pub/a", kTlsImplicit, "host", "pub/a", 0},
      {"ftps://joe:pw@host:2990/a", kTlsImplicit, "host", "a", 2990},
      {"ftpes://host/pub/a", kTlsExplicitRequired, "host", "pub/a", 0},
      {"ftpes://[::1]:2121/a", kTlsExplicitRequired, "::1", "a", 2121},
      {"ftp://host/a", -1, "host", "a", 0},
      {"host:/a", -1, "host", "/a", 0},
      {"local:/tmp/x ftpes://host/in/x", kTlsExplicitRequired, "host", "in/x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLineRequest r = ParseCommandLine(c.line);
    ASSERT_EQ(r.error, CommandLineRequest::Error::kNone);
    EXPECT_EQ(r.tls_mode, c.tls_mode);
    EXPECT_EQ(r.host_part, c.host);
    EXPECT_EQ(r.remote_path, c.path);
    EXPECT_EQ(r.port, c.port);
  }
  // The password of such an address is found for masking as well.
  const std::string word = "ftps://joe:s3cret@host/a";
  const TextSpan span = AddressPasswordSpan(word);
  EXPECT_EQ(word.substr(span.begin, span.end - span.begin), "s3cret");
}

TEST(CommandLineGrammar, ThePasswordOfAnAddressWordIsFoundForMasking) {
  struct Row {
    const char* word;
    const char* password;  // "" = none
  } rows[] = {
      {"ftp://joe:s3cret@host:21/a", "s3cret"},
      {"ftp://joe:pa@ss@host/a", "pa@ss"},
      {"ftp://joe:12\\34@host/a", "12\\34"},
      {"\\\\joe:p\\w@host\\a", "p\\w"},
      {"//u:p@h/x", "p"},
      {"file://u:pw@h/x", "pw"},
      {"ftp://joe@host/a", ""},
      {"ftp://host:21/a@b:c", ""},
      {"host:/a", ""},
      {"-ascii", ""},
  };
  for (const Row& r : rows) {
    const std::string word = r.word;
    const TextSpan s = AddressPasswordSpan(word);
    EXPECT_EQ(word.substr(s.begin, s.end - s.begin), r.password) << r.word;
  }
}

TEST(CommandLineGrammar, TreeOptions) {
  struct Row {
    const char* line;
    Err error;
    bool recursive;
    int parallel;
    ExistsChoice exists;
    bool send;
    const char* path;
    const char* local;
  } rows[] = {
      {"-r host:/pub/dir local:/tmp/dir", Err::kNone, true, 4, ExistsChoice::kOverwrite, false,
       "/pub/dir", "/tmp/dir"},
      {"-r host:/pub/dir local:/tmp/dir -P 4", Err::kNone, true, 4, ExistsChoice::kOverwrite, false,
       "/pub/dir", "/tmp/dir"},
      {"-r local:/tmp/up host:/in -P 1", Err::kNone, true, 1, ExistsChoice::kOverwrite, true, "/in",
       "/tmp/up"},
      {"local:/tmp/up -r -P 10 ftp://host/in -exists newer", Err::kNone, true, 10,
       ExistsChoice::kOverwriteIfDifferent, true, "in", "/tmp/up"},
      {"ftp://host/pub/dir -r -exists resume", Err::kNone, true, 4, ExistsChoice::kResume, false,
       "pub/dir", ""},
      // A local name with blanks keeps them; an option word inside a name is not an option.
      {"host:/a -r local:/tmp/my  dir", Err::kNone, true, 4, ExistsChoice::kOverwrite, false, "/a",
       "/tmp/my  dir"},
      {"host:/x-r local:/tmp/a-P", Err::kNone, false, 4, ExistsChoice::kOverwrite, false, "/x-r",
       "/tmp/a-P"},
      {"-r host:/a -P 0", Err::kBadParallel, true, 4, ExistsChoice::kOverwrite, false, "", ""},
      {"-r host:/a -P 11", Err::kBadParallel, true, 4, ExistsChoice::kOverwrite, false, "", ""},
      {"-r host:/a -P", Err::kBadParallel, true, 4, ExistsChoice::kOverwrite, false, "", ""},
      {"-r host:/a -P four", Err::kBadParallel, true, 4, ExistsChoice::kOverwrite, false, "", ""},
      {"-r host:/a -exists always", Err::kBadExists, true, 4, ExistsChoice::kOverwrite, false, "",
       ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const CommandLineRequest req = ParseCommandLine(r.line);
    EXPECT_EQ(req.error, r.error);
    EXPECT_EQ(req.recursive, r.recursive);
    if (r.error != Err::kNone) continue;
    EXPECT_EQ(req.parallel, r.parallel);
    EXPECT_EQ(req.exists, r.exists);
    EXPECT_EQ(req.send, r.send);
    EXPECT_EQ(req.host_part, "host");
    EXPECT_EQ(req.remote_path, r.path);
    EXPECT_EQ(req.local_name, r.local);
  }
}

}  // namespace

namespace {

TEST(TreeSummary, LineAndExitStatus) {
  QueueSummary s;
  s.files = 12;
  s.done = 12;
  s.bytes = 1048576;
  EXPECT_EQ(TreeSummaryLine(s, 2000, true),
            "tree: 12 files, 1048576 bytes in 2.0 secs (512.00 KBps, 6.0 files/s), 0 failed");
  EXPECT_EQ(TreeExitStatus(s), 0);
  s.skipped = 2;  // skipped by the user's choice: still a success
  EXPECT_EQ(TreeExitStatus(s), 0);
  s.done = 9;
  s.failed = 1;
  s.folders_failed = 1;
  s.cancelled = 1;
  EXPECT_EQ(TreeSummaryLine(s, 50, true),
            "tree: 9 files, 1048576 bytes in 0.1 secs (10.00 MBps, 90.0 files/s), 2 failed, 2 "
            "skipped, 1 cancelled");
  EXPECT_EQ(TreeExitStatus(s), kExitTreeIncomplete);
  QueueSummary only_folder;
  only_folder.folders_failed = 1;
  EXPECT_EQ(TreeExitStatus(only_folder), kExitTreeIncomplete);
}

}  // namespace
