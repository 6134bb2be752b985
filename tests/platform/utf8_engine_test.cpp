// The one UTF-8 check: well-formed sequences pass, overlong forms, surrogates, code points above
// U+10FFFF, stray continuation bytes and cut sequences fail; cuts never split a character.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/utf8.h"

namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool valid;
};

TEST(Utf8, ValidatesAsTheDisplayDecoderDoes) {
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "plain.txt", true},
      {"two bytes", "caf\xC3\xA9", true},
      {"three bytes", "\xE4\xB8\xAD\xE6\x96\x87", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"Big5", "\xA4\xA4\xA4\xE5", false},
      {"Latin-1", "caf\xE9", false},
      {"overlong two", "\xC0\xAF", false},
      {"overlong three", "\xE0\x80\xAF", false},
      {"overlong four", "\xF0\x80\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"stray continuation",
       "a\x80"
       "b",
       false},
      {"cut sequence", "\xE4\xB8", false},
      {"bad continuation", "\xE4\x41\xAD", false},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::valid_utf8(c.bytes), c.valid) << c.name;
}

TEST(Utf8, CutsOnlyBetweenCharacters) {
  const std::string zh = "\xE4\xB8\xAD\xE6\x96\x87";  // two characters, three bytes each
  EXPECT_EQ(plat::utf8_cut(zh, 6), 6u);
  EXPECT_EQ(plat::utf8_cut(zh, 10), 6u);
  EXPECT_EQ(plat::utf8_cut(zh, 5), 3u);
  EXPECT_EQ(plat::utf8_cut(zh, 4), 3u);
  EXPECT_EQ(plat::utf8_cut(zh, 3), 3u);
  EXPECT_EQ(plat::utf8_cut(zh, 2), 0u);
  EXPECT_EQ(plat::utf8_cut("abcdef", 4), 4u);
}

}  // namespace
