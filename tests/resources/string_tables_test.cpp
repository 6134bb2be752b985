// The two string tables: every text in both languages, the same mnemonics and format
// specifiers, and dialog templates that differ between the languages only in their texts.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/text/strings.h"
#include "platform/net/net_error_texts.h"
#include "support/dialog_templates.h"

namespace {

using res::Language;
using res::Str;

// A marked letter: "&X" (but not "&&").
bool HasMnemonic(const std::string& s) {
  // Stopping one short of the end keeps s[i + 1] inside the string, so an empty text or a lone "&"
  // at the very end has no mnemonic.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '&') continue;
    if (s[i + 1] != '&') return true;
    // Steps over the second "&" of a pair. Without it, "&&B" would be read again from that second
    // "&" and count as marking B.
    ++i;
  }
  return false;
}

// Returns the conversions in order of appearance, "%%" included: "%d of %s" gives {"%d", "%s"}, so
// two texts that use the same conversions in another order compare unequal.
std::vector<std::string> FormatSpecifiers(const std::string& s) {
  static const std::regex conversion(
      "%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|z|j|t)?[diouxXcsfeEgGp%]");
  std::vector<std::string> out;
  for (std::sregex_iterator it(s.begin(), s.end(), conversion), end; it != end; ++it)
    out.push_back(it->str());
  return out;
}

TEST(StringTables, EveryIdHasOneTextInEachLanguage) {
  for (const auto& [name, table] :
       {std::pair{"Chinese", res::ChineseStrings()}, std::pair{"English", res::EnglishStrings()}}) {
    // A multiset, so that an id listed twice counts 2 and a missing one 0. A plain set would hide
    // the duplicate.
    std::multiset<int> seen;
    for (const res::StringEntry& e : table) {
      seen.insert(static_cast<int>(e.id));
      EXPECT_NE(e.text, nullptr) << name << " " << static_cast<int>(e.id);
      if (e.text) {
        EXPECT_STRNE(e.text, "") << name << " " << static_cast<int>(e.id);
      }
    }
    for (int id = 0; id < res::kStrCount; ++id)
      EXPECT_EQ(seen.count(id), 1u) << name << " table, id " << id;
  }
}

TEST(StringTables, EnglishKeepsMnemonicsAndFormats) {
  for (int i = 0; i < res::kStrCount; ++i) {
    const Str id = static_cast<Str>(i);
    const std::string zh = res::TextIn(Language::kChinese, id);
    const std::string en = res::TextIn(Language::kEnglish, id);
    // Checked one way only: an English text may have a mnemonic where the Chinese one has none.
    if (HasMnemonic(zh)) {
      EXPECT_TRUE(HasMnemonic(en)) << zh << " / " << en;
    }
    // Order matters here because printf-style arguments are matched to conversions by position.
    EXPECT_EQ(FormatSpecifiers(zh), FormatSpecifiers(en)) << zh << " / " << en;
  }
}

// The language is shared by the whole process, so a test that switches it puts Chinese back for
// the ones that follow.
TEST(StringTables, LookupFollowsTheCurrentLanguage) {
  EXPECT_EQ(res::CurrentLanguage(), Language::kChinese);  // until the program chooses
  EXPECT_STREQ(res::Text(Str::kOk), "確定");
  res::SetLanguage(Language::kEnglish);
  EXPECT_STREQ(res::Text(Str::kOk), "OK");
  EXPECT_STREQ(res::Text(Str::kCount), "");  // no such id
  res::SetLanguage(Language::kChinese);
}

// Bytes are taken as unsigned, since a signed char would be negative and never reach 0xE3.
// Continuation bytes (80..BF) lie below the range, so only a lead byte can match, such as the E4
// of E4 B8 AD.
bool HasHan(const std::string& s) {
  // UTF-8 lead bytes E3..E9 start the CJK punctuation and ideograph blocks.
  for (unsigned char c : s)
    if (c >= 0xE3 && c <= 0xE9) return true;
  return false;
}

using restest::kTemplates;
using restest::TemplateFn;

TEST(StringTables, TemplatesDifferOnlyInTheirTexts) {
  for (TemplateFn make : kTemplates) {
    res::SetLanguage(Language::kChinese);
    const plat::DialogTemplate& zh = make();
    res::SetLanguage(Language::kEnglish);
    const plat::DialogTemplate& en = make();
    res::SetLanguage(Language::kChinese);
    // Both references are held at once, so each language needs its own object. With a single one
    // the field comparisons below would compare it with itself.
    ASSERT_NE(&zh, &en) << zh.name;
    EXPECT_STREQ(zh.name, en.name);
    EXPECT_TRUE(HasHan(zh.caption)) << zh.name;
    EXPECT_FALSE(HasHan(en.caption)) << en.name << " " << en.caption;
    // Fatal, because the loop indexes both lists by the Chinese one's size.
    ASSERT_EQ(zh.items.size(), en.items.size()) << zh.name;
    for (std::size_t i = 0; i < zh.items.size(); ++i) {
      const plat::DialogItem &a = zh.items[i], &b = en.items[i];
      EXPECT_EQ(a.id, b.id) << zh.name << " " << i;
      EXPECT_EQ(a.kind, b.kind) << zh.name << " " << i;
      EXPECT_EQ(a.style, b.style) << zh.name << " " << i;
      // The language's own name is the one Chinese text an English dialog shows.
      if (std::string(b.text) != res::TextIn(Language::kEnglish, Str::kProgLanguageChinese)) {
        EXPECT_FALSE(HasHan(b.text)) << en.name << " " << b.text;
      }
    }
  }
}

TEST(StringTables, SocketErrorTextsInBothLanguages) {
  for (std::size_t i = 0; i < plat::kNetErrorTextCount; ++i) {
    const plat::NetErrorText& e = plat::kNetErrorTexts[i];
    const int code = static_cast<int>(e.error);
    // Fatal, because HasHan below builds a std::string from this pointer, which must not be null.
    ASSERT_NE(e.english, nullptr) << code;
    EXPECT_STRNE(e.english, "") << code;
    EXPECT_FALSE(HasHan(e.english)) << code;
  }
}

}  // namespace
