// The result type: each kind keeps its own details apart and says what happened in a sentence a
// user can read.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/result.h"

namespace {

// A Result made by one of its factories, next to what each accessor must return for it. The zero
// defaults are checked too: a row that names no number states that this kind reports 0 for both.
// The reply code comes first, so a local failure writes 0 before its errno, as in "0, ENOENT".
struct Row {
  const char* name;
  Result result;
  ResultKind kind;
  std::string message;
  int reply_code = 0;
  int error_number = 0;
};

// Names the row in a failure; googletest has no other way to print a Row than its bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class ResultKinds : public ::testing::TestWithParam<Row> {};

// The kind decides success, and both ok() and the conversion to bool must agree with it.
TEST_P(ResultKinds, KindDetailsAndMessage) {
  const Row& r = GetParam();
  EXPECT_EQ(r.result.kind(), r.kind);
  EXPECT_EQ(r.result.ok(), r.kind == ResultKind::kOk);
  EXPECT_EQ(static_cast<bool>(r.result), r.kind == ResultKind::kOk);
  EXPECT_EQ(r.result.Message(), r.message);
  EXPECT_EQ(r.result.reply_code(), r.reply_code);
  EXPECT_EQ(r.result.error_number(), r.error_number);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// The rows pin how messages are put together. A reply that already starts with its code is shown
// as it stands, while 530 with "Login incorrect." becomes "530 Login incorrect.". A local failure
// reads "cannot", verb, path, then the system's error text, or the given text in its place.
// Without a verb, a given text stands alone, and with neither only the path and the system's text
// remain.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultKinds,
    ::testing::Values(
        Row{"plain ok", Result::Ok(), ResultKind::kOk, "done"},
        Row{"default is ok", Result(), ResultKind::kOk, "done"},
        Row{"ok from a reply keeps it", Result::OkReply(226, "226 Transfer complete."),
            ResultKind::kOk, "226 Transfer complete.", 226},
        Row{"server refusal shows its line", Result::ServerReply(550, "550 No such file"),
            ResultKind::kServerReply, "550 No such file", 550},
        Row{"a 4xx from the server", Result::ServerReply(451, "451 Local error in processing."),
            ResultKind::kServerReply, "451 Local error in processing.", 451},
        Row{"reply text without its code", Result::ServerReply(530, "Login incorrect."),
            ResultKind::kServerReply, "530 Login incorrect.", 530},
        Row{"reply without text", Result::ServerReply(421, ""), ResultKind::kServerReply,
            "the server answered 421", 421},
        Row{"local create with errno", Result::LocalIo(ENOENT, "/x/y", "create"),
            ResultKind::kLocalIo, "cannot create /x/y: No such file or directory", 0, ENOENT},
        Row{"local write, disk full", Result::LocalIo(ENOSPC, "/d/f", "write"),
            ResultKind::kLocalIo, "cannot write /d/f: No space left on device", 0, ENOSPC},
        Row{"local refusal without errno",
            Result::LocalIo(0, "/t/a", "write", "a folder on the way is a symbolic link"),
            ResultKind::kLocalIo, "cannot write /t/a: a folder on the way is a symbolic link"},
        Row{"a refusal that says it all keeps its errno",
            Result::LocalIo(ELOOP, "/t/a/f", {}, "symbolic link not followed: /t/a"),
            ResultKind::kLocalIo, "symbolic link not followed: /t/a", 0, ELOOP},
        Row{"local path only", Result::LocalIo(EACCES, "/r"), ResultKind::kLocalIo,
            "/r: Permission denied", 0, EACCES},
        Row{"network with the platform's text", Result::Network("recv: Connection reset"),
            ResultKind::kNetwork, "recv: Connection reset"},
        Row{"network without text", Result::Network(""), ResultKind::kNetwork, "network error"},
        Row{"TLS", Result::Tls("TLS: certificate not trusted"), ResultKind::kTls,
            "TLS: certificate not trusted"},
        Row{"cancelled", Result::Cancelled(), ResultKind::kCancelled, "cancelled"},
        Row{"timed out", Result::TimedOut(), ResultKind::kTimedOut, "connection timed out"},
        Row{"not started", Result::NotStarted("not connected"), ResultKind::kNotStarted,
            "not connected"},
        Row{"not supported", Result::NotSupported("raw commands"), ResultKind::kNotSupported,
            "raw commands: not supported on this connection"}));
#pragma GCC diagnostic pop

// A server's 4xx and a failure on this side are different kinds whatever their numbers.
TEST(Result, LocalErrorNumberIsNotAReplyCode) {
  // 4 could be mistaken for the class of a 4xx reply, so it shows that a local error number stays
  // out of reply_code().
  const Result local = Result::LocalIo(4, "/p", "write");
  EXPECT_EQ(local.reply_code(), 0);
  EXPECT_EQ(local.error_number(), 4);
  const Result server = Result::ServerReply(450, "450 busy");
  EXPECT_EQ(server.error_number(), 0);
  EXPECT_NE(local.kind(), server.kind());
}

// An accessor asked about another kind returns an empty string instead of borrowing a similar
// text: the line of a server reply is found in reply_text() and not in detail().
TEST(Result, DetailAndPathBelongToTheirKinds) {
  EXPECT_EQ(Result::Network("x").detail(), "x");
  EXPECT_EQ(Result::ServerReply(550, "550 no").detail(), "");
  EXPECT_EQ(Result::ServerReply(550, "550 no").reply_text(), "550 no");
  EXPECT_EQ(Result::LocalIo(ENOENT, "/a/b", "open").path(), "/a/b");
  EXPECT_EQ(Result::Network("x").path(), "");
}

TEST(Result, ValueTravelsWithItsResult) {
  ResultOf<std::string> dir{Result::OkReply(257, "257 \"/pub\""), "/pub"};
  EXPECT_TRUE(dir.ok());
  EXPECT_EQ(dir.value, "/pub");
  // Built without a value, so the value is an empty string. Callers have to look at ok() first,
  // since the value alone does not say that the call failed.
  ResultOf<std::string> failed{Result::TimedOut()};
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.value, "");
}

TEST(Result, EveryKindHasItsOwnName) {
  // A set drops duplicates, so two kinds sharing a name would leave fewer than nine entries. A new
  // kind has to be added to the list and to the count.
  std::set<std::string> names;
  for (ResultKind k : {ResultKind::kOk, ResultKind::kServerReply, ResultKind::kLocalIo,
                       ResultKind::kNetwork, ResultKind::kTls, ResultKind::kCancelled,
                       ResultKind::kTimedOut, ResultKind::kNotStarted, ResultKind::kNotSupported})
    names.insert(ResultKindName(k));
  EXPECT_EQ(names.size(), 9u);
}

}  // namespace

namespace {

// The reply is filled in as class, code, text and the Result of the wait. Leaving that last part
// as {} gives a default Result, which is ok and means the reply really arrived.
struct ReplyRow {
  const char* name;
  FtpReply reply;
  int expected_class;
  ResultKind kind;
  // The code the Result must report, which is not always the one in the reply: the lost connection
  // carries 421 but must report 0.
  int code;
};

void PrintTo(const ReplyRow& r, std::ostream* os) { *os << r.name; }

class FromReplyRows : public ::testing::TestWithParam<ReplyRow> {};

// A failed Result inside the reply wins over its numbers; otherwise the class decides. 331 has
// class 3, so with 2 expected it becomes kServerReply with code 331, although it is no error in
// FTP, while 350 with 3 expected is ok.
TEST_P(FromReplyRows, ClassExpectedIsOkAnyOtherIsTheServers) {
  const ReplyRow& r = GetParam();
  const Result got = FromReply(r.reply, r.expected_class);
  EXPECT_EQ(got.kind(), r.kind);
  EXPECT_EQ(got.reply_code(), r.code);
}

// The last four rows carry a failure from this side of the connection, and its kind must come
// through unchanged, so that callers can tell a cancel or a time-out from a refusal by the server.
INSTANTIATE_TEST_SUITE_P(
    Table, FromReplyRows,
    ::testing::Values(
        ReplyRow{"250 for a 2 expected", {2, 250, "250 ok", {}}, 2, ResultKind::kOk, 250},
        ReplyRow{"550 refused", {5, 550, "550 no", {}}, 2, ResultKind::kServerReply, 550},
        ReplyRow{"350 when 3 is expected", {3, 350, "350 go on", {}}, 3, ResultKind::kOk, 350},
        ReplyRow{
            "331 when 2 is expected", {3, 331, "331 pass", {}}, 2, ResultKind::kServerReply, 331},
        ReplyRow{"450 busy", {4, 450, "450 busy", {}}, 2, ResultKind::kServerReply, 450},
        ReplyRow{"lost connection is not the server's 421",
                 {4, 421, "", Result::Network("connection lost")},
                 2,
                 ResultKind::kNetwork,
                 0},
        ReplyRow{"cancelled wait", {0, 0, "", Result::Cancelled()}, 2, ResultKind::kCancelled, 0},
        ReplyRow{"timed out wait", {0, 0, "", Result::TimedOut()}, 2, ResultKind::kTimedOut, 0},
        ReplyRow{"never sent",
                 {0, 0, "", Result::NotStarted("not connected")},
                 2,
                 ResultKind::kNotStarted,
                 0}));

}  // namespace
