// The command-line grammar, as a table.
#include "cmdline/command_line.h"

#include <gtest/gtest.h>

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
      {"ftp://host:21/path", Err::kNone, false, 'I', "host", "21:path", "21:path", ""},
      {"file://host/a/b", Err::kNone, false, 'I', "host", "a/b", "b", ""},
      {"//host/a/b", Err::kNone, false, 'I', "host", "a/b", "b", ""},
      {"//host:/a/b", Err::kNone, false, 'I', "host", "/a/b", "b", ""},
      {"-ascii host:/a.txt", Err::kNone, false, 'A', "host", "/a.txt", "a.txt", ""},
      {"127.0.0.1:file", Err::kNone, false, 'I', "127.0.0.1", "file", "file", ""},
      {"local:", Err::kSendWithoutName, true, 'I', "", "", "", ""},
      {"local: host:/x", Err::kSendWithoutName, true, 'I', "", "", "", ""},
      {"justaname", Err::kNoHostSeparator, false, 'I', "", "", "", ""},
      {"local:/tmp/a", Err::kNoHostSeparator, true, 'I', "", "", "", ""},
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

}  // namespace
