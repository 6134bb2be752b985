// The transfer engine's pure pieces: PASV texts, quoting, TYPE A line ends, block sizes.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/data_connection.h"
#include "engine/transfer/text_conversion.h"
#include "engine/transfer/transfer_engine.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"

namespace {

// Checks parsing, quoting, clamping and line-end conversion on fixed or generated text, without a
// server. Most tests walk a table of inputs and expected results. The conversion tests feed text
// through a converter block by block, as a transfer would, because a CR and its LF can land in
// different blocks and the converter has to carry that state between calls. The block size test
// also changes the global settings path, and puts it back at the end.
struct PasvCase {
  const char* reply;
  PasvParse result;
  // Compared for kOk rows alone, as is the port; the other rows hold placeholders.
  const char* address;
  unsigned port;
  // The number list as it stood in the reply, blanks included. Rows with kNoStart do not compare
  // it.
  const char* numbers;
};

TEST(PasvReply, TextRules) {
  // The port is the fifth number times 256 plus the sixth: 19,137 gives 19 * 256 + 137 = 5001. The
  // row with 4294967297 guards against overflow: that is 2^32 + 1, which cut to 32 bits becomes 1
  // and would pass as port 1 * 256 + 5 = 261.
  const PasvCase cases[] = {
      {"227 Entering Passive Mode (192,168,0,10,19,137)", PasvParse::kOk, "192.168.0.10",
       19 * 256 + 137, "192,168,0,10,19,137"},
      {"227 Entering Passive Mode 10,0,0,1,4,1", PasvParse::kOk, "10.0.0.1", 4 * 256 + 1,
       "10,0,0,1,4,1"},
      {"227 =64,1,2,3,4,5", PasvParse::kOk, "64.1.2.3", 4 * 256 + 5, "64,1,2,3,4,5"},
      {"227 Entering Passive Mode", PasvParse::kNoStart, "", 0, ""},
      {"227 (1,2,3)", PasvParse::kBadAddress, "", 0, "1,2,3"},
      // Each number is a byte: one beyond 255 names no address or port, and port 0 is none.
      {"227 (127,0,0,1,300,1)", PasvParse::kBadAddress, "", 0, "127,0,0,1,300,1"},
      {"227 (127,0,0,1,4,256)", PasvParse::kBadAddress, "", 0, "127,0,0,1,4,256"},
      {"227 (127,0,0,256,4,1)", PasvParse::kBadAddress, "", 0, "127,0,0,256,4,1"},
      {"227 (127,0,0,1,0,0)", PasvParse::kBadAddress, "", 0, "127,0,0,1,0,0"},
      {"227 (127,0,0,1,-1,5)", PasvParse::kBadAddress, "", 0, "127,0,0,1,-1,5"},
      {"227 (127,0,0,1,4294967297,5)", PasvParse::kBadAddress, "", 0, "127,0,0,1,4294967297,5"},
      {"227 (127,0,0,1,255,255)", PasvParse::kOk, "127.0.0.1", 65535, "127,0,0,1,255,255"},
      {"227 (127,0,0,1,0,1)", PasvParse::kOk, "127.0.0.1", 1, "127,0,0,1,0,1"},
      // Blanks before a number are read as before.
      {"227 (10, 0, 0, 1, 4, 1)", PasvParse::kOk, "10.0.0.1", 4 * 256 + 1, "10, 0, 0, 1, 4, 1"},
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
    // A refused address still hands back the text it was read from, such as "1,2,3" for the reply
    // that is too short.
    if (c.result != PasvParse::kNoStart) {
      EXPECT_EQ(a.numbers, c.numbers);
    }
  }
}

// The text is changed in place. The blanks after the verb stay as they are and the rest is quoted;
// a verb with no argument gets an empty pair of quotes directly behind it.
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
  // This is 205 characters, 207 with both quotes. Only the resulting length is checked, not how
  // the text ends.
  std::string longer = "RETR " + std::string(200, 'x');
  QuoteArgument(longer);
  EXPECT_EQ(longer.size(), kQuotedCommandMax);
}

TEST(BlockSize, RangeGoesToTheNearerLimit) {
  // Zero is raised like any other small value; it has no meaning of its own, such as "use the
  // default".
  EXPECT_EQ(ClampBlockSize(0), kMinBlockSize);
  EXPECT_EQ(ClampBlockSize(79), kMinBlockSize);
  EXPECT_EQ(ClampBlockSize(80), 80u);
  EXPECT_EQ(ClampBlockSize(4096), 4096u);
  EXPECT_EQ(ClampBlockSize(1048576), 1048576u);
  EXPECT_EQ(ClampBlockSize(1048577), kMaxBlockSize);
  EXPECT_EQ(ClampBlockSize(0xFFFFFFFFull), kMaxBlockSize);
}

TEST(BlockSize, ARunReadsTheSettingsOnceAndLaterTransfersReadThemAgain) {
  const std::string ini = (testdirs::NewDir("blocks") / "KORVEL.INI").string();
  // The settings path is global and outlives this test, so it is kept for the last line. The
  // checks between are EXPECT, which do not return early, so that line is reached.
  const std::string saved = g_program.settings.ini_path;
  g_program.UseIniFile(ini);
  WithProgramConfig();  // the session's settings name that file
  // The unnamed stream is destroyed at the end of the statement, so the file is written and closed
  // before the run reads it.
  std::ofstream(ini) << "[_config_]\nRBP=8192\nSBP=4096\n";
  {
    BlockSizeRun run(ActiveSession());
    // The file changes while the run is alive; getting 8192 and 4096 below shows that the sizes
    // were taken when the run was constructed.
    std::ofstream(ini) << "[_config_]\nRBP=100\nSBP=200\n";
    EXPECT_EQ(ReceiveBlockSize(ActiveSession()), 8192u);
    EXPECT_EQ(SendBlockSize(ActiveSession()), 4096u);
    {
      BlockSizeRun nested(
          ActiveSession());  // keeps the outer run's sizes, and leaves them in place
      // The file says 100 by now, so 8192 shows that the nested run did not read it.
      EXPECT_EQ(ReceiveBlockSize(ActiveSession()), 8192u);
    }
    EXPECT_EQ(SendBlockSize(ActiveSession()), 4096u);
  }
  // With the outer run gone the file counts again. Both new values lie within the limits, so they
  // come back unclamped.
  EXPECT_EQ(ReceiveBlockSize(ActiveSession()), 100u);
  EXPECT_EQ(SendBlockSize(ActiveSession()), 200u);
  g_program.UseIniFile(saved);
}

// Convert works in place and returns the length to keep. A CR at the end of a block is held back
// until the next byte is known: for "a\r" then "b" the first call yields "a", and the second sets
// emit_cr_first, so the CR is added ahead of "b". The block size must not be 0, or the loop would
// not advance.
std::string ToLocal(const std::string& net, std::size_t block) {
  CrLfToLf conv;
  std::string out;
  for (std::size_t p = 0; p < net.size(); p += block) {
    std::string chunk = net.substr(p, block);
    std::size_t n = conv.Convert(chunk.data(), chunk.size());
    if (conv.emit_cr_first) out += '\r';
    out.append(chunk.data(), n);
  }
  // Left unset because it is read only when Finish returns true, which is when the text ended in a
  // held CR.
  char cr;
  if (conv.Finish(&cr)) out += cr;
  return out;
}

// Unlike ToLocal this needs no closing step: a CR is passed on at once, and the converter has only
// to remember it so that an LF opening the next block gets no second CR.
std::string ToNetwork(const std::string& local, std::size_t block) {
  LfToCrLf conv;
  std::string out;
  std::string buf;
  for (std::size_t p = 0; p < local.size(); p += block) {
    std::string chunk = local.substr(p, block);
    // The worst case is a block of nothing but LFs, which doubles in size.
    buf.resize(chunk.size() * 2);
    out.append(buf.data(), conv.Convert(chunk.data(), chunk.size(), buf.data()));
  }
  return out;
}

TEST(TextConversion, ReceiveCrLfToLfAtEveryBlockSplit) {
  // Only the CR directly before an LF is dropped, so "cr\r\r\n" becomes "cr\r\n". The CR at the
  // very end has no successor and comes out through Finish.
  const std::string net = "one\r\ntwo\r\n\r\nlone\rcr\r\r\nend\r";
  const std::string local = "one\ntwo\n\nlone\rcr\r\nend\r";
  // Block size 1 splits every CR LF pair, and the last size passes the text whole.
  for (std::size_t block = 1; block <= net.size(); ++block) {
    SCOPED_TRACE(block);
    EXPECT_EQ(ToLocal(net, block), local);
  }
}

TEST(TextConversion, SendLfToCrLfAtEveryBlockSplit) {
  // An LF that already follows a CR is left alone, so "b\r\n" stays as it is, while the LF after
  // it gains a CR.
  const std::string local = "a\nb\r\n\n\rc\n";
  const std::string net = "a\r\nb\r\n\r\n\rc\r\n";
  for (std::size_t block = 1; block <= local.size(); ++block) {
    SCOPED_TRACE(block);
    EXPECT_EQ(ToNetwork(local, block), net);
  }
}

// Blocks as the network hands them over: a CR at the end of one block and its LF at the start of
// the next, runs longer than a word on both sides of a line end, lone CRs and empty blocks.
struct BlockCase {
  std::vector<std::string> blocks;
  const char* local;
};

TEST(TextConversion, ReceiveBlockBoundaries) {
  const BlockCase cases[] = {
      {{"first line of text\r", "\nsecond line of text\r\n"},
       "first line of text\nsecond line of text\n"},
      {{"a lone carriage return\r", "x and more text after it\r\n"},
       "a lone carriage return\rx and more text after it\n"},
      {{"twelve bytes\r", "", "\n"}, "twelve bytes\n"},
      {{"\r", "\r", "\n"}, "\r\n"},
      {{"no line end at all, only words"}, "no line end at all, only words"},
      {{"ends held back\r"}, "ends held back\r"},
      {{"\r\n\r\n\r\n\r\n\r\n", "\r\n"}, "\n\n\n\n\n\n"},
      {{"0123456\r", "\n0123456\r\r", "\n"}, "0123456\n0123456\r\n"},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.local);
    CrLfToLf conv;
    std::string out;
    // Copied on purpose: Convert writes over its input, and the table is const.
    for (std::string block : c.blocks) {
      const std::size_t n = conv.Convert(block.data(), block.size());
      if (conv.emit_cr_first) out += '\r';
      out.append(block.data(), n);
    }
    char cr;
    if (conv.Finish(&cr)) out += cr;
    EXPECT_EQ(out, c.local);
  }
}

TEST(TextConversion, SendBlockBoundaries) {
  // The row with an empty block checks that the CR before it is still remembered when the LF
  // arrives.
  const BlockCase cases[] = {
      // `local` holds the network form here.
      {{"first line of text\r", "\nsecond line of text\n"},
       "first line of text\r\nsecond line of text\r\n"},
      {{"a line of text at the end\n", "\nnext block starts empty\n"},
       "a line of text at the end\r\n\r\nnext block starts empty\r\n"},
      {{"0123456\r", "", "\n01234567\n"}, "0123456\r\n01234567\r\n"},
      {{"\n\n\n\n\n\n\n\n\n"}, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {{"01234567", "\r", "\r", "\n"}, "01234567\r\r\n"},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.local);
    LfToCrLf conv;
    std::string out, buf;
    for (const std::string& block : c.blocks) {
      buf.resize(2 * block.size());
      out.append(buf.data(), conv.Convert(block.data(), block.size(), buf.data()));
    }
    EXPECT_EQ(out, c.local);
  }
}

TEST(TextConversion, RoundTripOfRandomText) {
  // A fixed seed gives the same text on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    int r = static_cast<int>(rng() % 10);
    // No CR is generated, because one would not survive the trip: a local "\r\n" is sent unchanged
    // and comes back as "\n".
    text += r == 0 ? '\n' : static_cast<char>('a' + r);
  }
  std::string net = ToNetwork(text, 333);
  EXPECT_EQ(ToLocal(net, 4096), text);
  EXPECT_EQ(ToLocal(net, 7), text);
}

// The word-at-a-time passes against the plain rules, byte by byte, on text dense in CRs and LFs.
TEST(TextConversion, MatchesTheRulesByteByByte) {
  std::mt19937 rng(11);
  std::string text;
  for (int i = 0; i < 50000; ++i) {
    const unsigned r = rng() % 16;
    text += r == 0 ? '\r' : r == 1 ? '\n' : static_cast<char>('a' + r);
  }
  std::string local, net;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR that is the last byte has no LF after it and is kept.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) local += text[i];
    // An LF as the first byte has nothing before it, so it gets a CR too.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) net += '\r';
    net += text[i];
  }
  // 7, 8 and 9 lie around an eight-byte word, and 65536 exceeds the 50000 bytes, so that pass
  // takes the text in one block.
  for (std::size_t block : {1u, 7u, 8u, 9u, 16u, 333u, 4096u, 65536u}) {
    SCOPED_TRACE(block);
    // The same text serves as input in both directions; this is not a round trip.
    EXPECT_EQ(ToLocal(text, block), local);
    EXPECT_EQ(ToNetwork(text, block), net);
  }
}

}  // namespace
