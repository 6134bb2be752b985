// The transfer engine's pure pieces: PASV texts, quoting, TYPE A line ends, block sizes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "transfer/data_connection.h"
#include "transfer/text_conversion.h"
#include "transfer/transfer_engine.h"

namespace {

// Table rows and block loops check the transfer helpers without a connection. Each PASV row pairs
// a reply with the result, address, port and number text the parser should give. For line ends,
// ToLocal and ToNetwork feed a text to a fresh converter in blocks of a chosen size, so the tests
// can demand the same output wherever a block ends.
struct PasvCase {
  const char* reply;
  PasvParse result;
  const char* address;
  unsigned port;
  const char* numbers;
};

TEST(PasvReply, TextRules) {
  // The port is the fifth number times 256 plus the sixth: 19 * 256 + 137 = 5001. A number above
  // 255 keeps its low eight bits, so 300 counts as 44 and the port is 11265.
  const PasvCase cases[] = {
      {"227 Entering Passive Mode (192,168,0,10,19,137)", PasvParse::kOk, "192.168.0.10",
       19 * 256 + 137, "192,168,0,10,19,137"},
      {"227 Entering Passive Mode 10,0,0,1,4,1", PasvParse::kOk, "10.0.0.1", 4 * 256 + 1,
       "10,0,0,1,4,1"},
      {"227 =64,1,2,3,4,5", PasvParse::kOk, "64.1.2.3", 4 * 256 + 5, "64,1,2,3,4,5"},
      {"227 Entering Passive Mode", PasvParse::kNoStart, "", 0, ""},
      {"227 (1,2,3)", PasvParse::kBadAddress, "", 0, "1,2,3"},
      {"227 (127,0,0,1,300,1)", PasvParse::kOk, "127.0.0.1", 44 * 256 + 1, "127,0,0,1,300,1"},
      // The code's own digits are not numbers: the search starts at the fifth character.
      {"227", PasvParse::kNoStart, "", 0, ""},
      {"227 ok (1,2,3,4,5,6) and (9,9,9,9,9,9)", PasvParse::kOk, "1.2.3.4", 5 * 256 + 6,
       "1,2,3,4,5,6"},
  };
  for (const PasvCase& c : cases) {
    SCOPED_TRACE(c.reply);
    PasvAddress a;
    EXPECT_EQ(ParsePasvReply(c.reply, a), c.result);
    if (c.result == PasvParse::kOk) {
      EXPECT_EQ(a.address, c.address);
      EXPECT_EQ(a.port, c.port);
    }
    // A bad address still reports the number text it found, here "1,2,3"; only a reply without a
    // start has none to compare.
    if (c.result != PasvParse::kNoStart) {
      EXPECT_EQ(a.numbers, c.numbers);
    }
  }
}

TEST(QuoteArgument, VerbBlanksAndQuotes) {
  const std::pair<const char*, const char*> cases[] = {
      {"RETR X.Y", "RETR 'X.Y'"},
      {"RETR   A.B.C", "RETR   'A.B.C'"},
      {"RETR", "RETR''"},
  };
  for (auto& [in, out] : cases) {
    std::string s = in;
    QuoteArgument(s);
    EXPECT_EQ(s, out);
  }
  // 205 characters and two quotes would make 207, so the result has to be cut to the limit
  // exactly.
  std::string longer = "RETR " + std::string(200, 'x');
  QuoteArgument(longer);
  EXPECT_EQ(longer.size(), kQuotedCommandMax);
}

TEST(BlockSize, RangeGoesToTheNearerLimit) {
  EXPECT_EQ(ClampBlockSize(0), kMinBlockSize);
  EXPECT_EQ(ClampBlockSize(79), kMinBlockSize);
  EXPECT_EQ(ClampBlockSize(80), 80u);
  EXPECT_EQ(ClampBlockSize(4096), 4096u);
  EXPECT_EQ(ClampBlockSize(1048576), 1048576u);
  EXPECT_EQ(ClampBlockSize(1048577), kMaxBlockSize);
  EXPECT_EQ(ClampBlockSize(0xFFFFFFFFull), kMaxBlockSize);
}

// Convert works in place and returns the new length. A CR at the end of a block is held until the
// next byte shows whether it belongs to a CR LF; emit_cr_first says it did not, so it goes before
// this block's text.
std::string ToLocal(const std::string& net, std::size_t block) {
  CrLfToLf conv;
  std::string out;
  for (std::size_t p = 0; p < net.size(); p += block) {
    std::string chunk = net.substr(p, block);
    std::size_t n = conv.Convert(chunk.data(), chunk.size());
    if (conv.emit_cr_first) out += '\r';
    out.append(chunk.data(), n);
  }
  char cr;
  // A CR that ends the whole text is still held here and would be lost without Finish.
  if (conv.Finish(&cr)) out += cr;
  return out;
}

std::string ToNetwork(const std::string& local, std::size_t block) {
  LfToCrLf conv;
  std::string out;
  std::string buf;
  for (std::size_t p = 0; p < local.size(); p += block) {
    std::string chunk = local.substr(p, block);
    // A block of nothing but LF doubles in size.
    buf.resize(chunk.size() * 2);
    out.append(buf.data(), conv.Convert(chunk.data(), chunk.size(), buf.data()));
  }
  return out;
}

TEST(TextConversion, ReceiveCrLfToLfAtEveryBlockSplit) {
  const std::string net = "one\r\ntwo\r\n\r\nlone\rcr\r\r\nend\r";
  const std::string local = "one\ntwo\n\nlone\rcr\r\nend\r";
  for (std::size_t block = 1; block <= net.size(); ++block) {
    SCOPED_TRACE(block);
    EXPECT_EQ(ToLocal(net, block), local);
  }
}

TEST(TextConversion, SendLfToCrLfAtEveryBlockSplit) {
  // The CR LF already in the text is not given a second CR, even when a block ends between the
  // two.
  const std::string local = "a\nb\r\n\n\rc\n";
  const std::string net = "a\r\nb\r\n\r\n\rc\r\n";
  for (std::size_t block = 1; block <= local.size(); ++block) {
    SCOPED_TRACE(block);
    EXPECT_EQ(ToNetwork(local, block), net);
  }
}

TEST(TextConversion, RoundTripOfRandomText) {
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    int r = static_cast<int>(rng() % 10);
    // The text has no CR: a local CR LF would come back as a bare LF and break the comparison.
    text += r == 0 ? '\n' : static_cast<char>('a' + r);
  }
  std::string net = ToNetwork(text, 333);
  EXPECT_EQ(ToLocal(net, 4096), text);
  EXPECT_EQ(ToLocal(net, 7), text);
}

}  // namespace
