// The help pages in both languages: every control a page names exists under that name, the
// contents page links every page, links open their page, and the facts a page states hold.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "engine/transfer/transfer_engine.h"
#include "gui/app/interface_language.h"
#include "gui/resources/help_pages.h"
#include "gui/ui/connect.h"
#include "gui/ui/help.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_layout.h"
#include "platform/qt/dialog.h"
#include "support/dialog_templates.h"

namespace {

// A control's name as a reader says it: no mnemonic, no trailing "..." or colon, no key shown
// after a tab.
std::string SpokenName(std::string s) {
  s = s.substr(0, s.find('\t'));
  s = std::regex_replace(s, std::regex("\\[&.\\]"), "");
  s = std::regex_replace(s, std::regex("&(.)"), "$1");
  auto trim = [](std::string& t) {
    const auto b = t.find_first_not_of(' ');
    const auto e = t.find_last_not_of(' ');
    t = b == std::string::npos ? "" : t.substr(b, e - b + 1);
  };
  trim(s);
  for (const char* tail : {"...", "：", ":"})
    if (s.size() >= std::strlen(tail) && s.ends_with(tail)) s.resize(s.size() - std::strlen(tail));
  trim(s);
  return s;
}

using restest::kTemplates;
using restest::TemplateFn;

// Every name the interface shows in the current language: dialog captions and controls, the
// main window's controls, arrow texts and captions, the connect button's other text, the log
// window's menus and the FTP menu's entries the pages name.
std::set<std::string> InterfaceNames() {
  std::set<std::string> names;
  for (TemplateFn make : kTemplates) {
    const plat::DialogTemplate& t = make();
    names.insert(SpokenName(t.caption));
    for (const plat::DialogItem& item : t.items) names.insert(SpokenName(item.text));
  }
  for (int row = 0; row < kChildControlCount; ++row)
    names.insert(SpokenName(ChildControlText(row)));
  for (const char* text : {SendArrowStackedText(), RecvArrowStackedText(), LocalCaptionText(),
                           RemoteCaptionText(), kCloseText})
    names.insert(SpokenName(text));
  for (res::Str id :
       {res::Str::kLogFileMenu, res::Str::kLogSaveAs, res::Str::kLogExit, res::Str::kLogEditMenu,
        res::Str::kLogCopy, res::Str::kMenuConnection, res::Str::kMenuNewWindow})
    names.insert(SpokenName(res::Text(id)));
  names.erase("");
  return names;
}

struct Language {
  int setting;
  // How a page quotes a control's name; lazy, since a negated class would work on single bytes.
  const char* quote;
};

class HelpPages : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override { ApplyInterfaceLanguage(GetParam().setting); }
  void TearDown() override {
    plat::close_help();
    ApplyInterfaceLanguage(kLanguageChinese);
  }
  static std::span<const HelpPage> Pages() { return HelpPagesIn(res::CurrentLanguage()); }
};

TEST_P(HelpPages, NameOnlyControlsThatExist) {
  const std::set<std::string> names = InterfaceNames();
  const std::regex quoted(GetParam().quote);
  int checked = 0;
  for (const HelpPage& page : Pages()) {
    const std::string body = page.body;
    for (std::sregex_iterator it(body.begin(), body.end(), quoted), end; it != end; ++it) {
      ++checked;
      EXPECT_TRUE(names.count(SpokenName((*it)[1].str())))
          << "topic " << page.topic << " names \"" << (*it)[1].str() << "\"";
    }
  }
  EXPECT_GT(checked, 50);  // the pages do name controls
}

TEST_P(HelpPages, ContentsLinkEveryPageAndLinksLeadToPages) {
  std::set<int> topics;
  for (const HelpPage& page : Pages()) EXPECT_TRUE(topics.insert(page.topic).second) << page.topic;
  const std::regex link("href=\"topic:([0-9]+)\"");
  for (const HelpPage& page : Pages()) {
    std::set<int> linked;
    const std::string body = page.body;
    for (std::sregex_iterator it(body.begin(), body.end(), link), end; it != end; ++it)
      linked.insert(std::stoi((*it)[1].str()));
    for (int target : linked) EXPECT_TRUE(topics.count(target)) << page.topic << " -> " << target;
    if (page.topic == kHelpContentsTopic) {
      std::set<int> others = topics;
      others.erase(kHelpContentsTopic);
      EXPECT_EQ(linked, others);
    }
  }
}

TEST_P(HelpPages, ALinkOpensItsPageInTheHelpWindow) {
  ShowHelp(0);
  ASSERT_EQ(plat::help_window_title(), FindHelpPage(kHelpContentsTopic)->title);
  ASSERT_TRUE(plat::follow_help_link("topic:630"));
  EXPECT_EQ(plat::help_window_title(), FindHelpPage(630)->title);
  EXPECT_TRUE(plat::follow_help_link("https://example.org/"));  // not a page: nothing happens
  EXPECT_EQ(plat::help_window_title(), FindHelpPage(630)->title);
  // Every other page leads back to the contents.
  EXPECT_NE(HelpPageHtml(630).find("href=\"topic:10\""), std::string::npos);
}

TEST_P(HelpPages, StateTheBlockSizeRangeOfTheFields) {
  const std::string body = FindHelpPage(266)->body;
  EXPECT_NE(body.find(std::to_string(kMinBlockSize)), std::string::npos);
  EXPECT_NE(body.find(std::to_string(kMaxBlockSize)), std::string::npos);
  EXPECT_EQ(body.find("4096"), std::string::npos);
}

TEST(HelpPagesBothLanguages, HaveTheSameTopics) {
  std::set<int> zh, en;
  for (const HelpPage& p : ChineseHelpPages()) zh.insert(p.topic);
  for (const HelpPage& p : EnglishHelpPages()) en.insert(p.topic);
  EXPECT_EQ(zh, en);
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpPages,
                         ::testing::Values(Language{kLanguageChinese, "「(.*?)」"},
                                           Language{kLanguageEnglish, "“(.*?)”"}),
                         [](const auto& info) {
                           return std::string(info.param.setting == kLanguageChinese ? "Chinese"
                                                                                     : "English");
                         });

}  // namespace
