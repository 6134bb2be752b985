// The interface language: chosen from the locale variables in the C library's order, or forced
// by the LANGUAGE setting.
#include "gui/app/interface_language.h"

#include <gtest/gtest.h>

namespace {

using res::Language;

TEST(InterfaceLanguage, FollowsTheLocaleVariables) {
  constexpr Language zh = Language::kChinese, en = Language::kEnglish;
  const struct {
    const char *lc_all, *lc_messages, *lang;
    Language want;
    const char* language_list = nullptr;
  } cases[] = {
      {nullptr, nullptr, nullptr, zh},  // no locale at all
      {"", "", "", zh},                 // set but empty counts as unset
      {nullptr, nullptr, "C", zh},
      {nullptr, nullptr, "C.UTF-8", zh},
      {nullptr, nullptr, "POSIX", zh},
      {nullptr, nullptr, "zh_TW.UTF-8", zh},
      {nullptr, nullptr, "zh_CN.GB18030", zh},
      {nullptr, nullptr, "en_US.UTF-8", en},
      {nullptr, nullptr, "de_DE@euro", en},
      {nullptr, nullptr, "Chinese", en},            // only the zh prefix names Chinese
      {nullptr, "en_GB.UTF-8", "zh_TW.UTF-8", en},  // LC_MESSAGES before LANG
      {nullptr, "zh_HK.UTF-8", "fr_FR.UTF-8", zh},
      {"C", "en_GB.UTF-8", "fr_FR.UTF-8", zh},  // LC_ALL before both
      {"fr_FR.UTF-8", "zh_TW.UTF-8", "zh_TW.UTF-8", en},
      {"", "en_US.UTF-8", "zh_TW.UTF-8", en},             // an empty LC_ALL is skipped
      {nullptr, nullptr, "en_US.UTF-8", zh, "zh_TW:en"},  // LANGUAGE's first entry
      {nullptr, nullptr, "zh_TW.UTF-8", en, "en_GB:zh_TW"},
      {nullptr, nullptr, "C.UTF-8", zh, "en_US"},  // ignored under C, as gettext does
      {nullptr, nullptr, "de_DE.UTF-8", en, ""},
      {nullptr, nullptr, "de_DE.UTF-8", en, ":zh"},  // an empty first entry names nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageFromLocale(c.lc_all, c.lc_messages, c.lang, c.language_list), c.want)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-") << " " << (c.language_list ? c.language_list : "-");
  }
}

TEST(InterfaceLanguage, SettingForcesALanguage) {
  for (Language locale : {Language::kChinese, Language::kEnglish}) {
    SetLocaleLanguage(locale);
    EXPECT_EQ(LanguageForSetting(kLanguageFromLocale), locale);
    EXPECT_EQ(LanguageForSetting(kLanguageChinese), Language::kChinese);
    EXPECT_EQ(LanguageForSetting(kLanguageEnglish), Language::kEnglish);
    EXPECT_EQ(LanguageForSetting(7), locale);  // an unknown value follows the locale
  }
  SetLocaleLanguage(Language::kEnglish);
  ApplyInterfaceLanguage(kLanguageFromLocale);
  EXPECT_EQ(res::CurrentLanguage(), Language::kEnglish);
  ApplyInterfaceLanguage(kLanguageChinese);
  EXPECT_EQ(res::CurrentLanguage(), Language::kChinese);
  SetLocaleLanguage(Language::kChinese);
}

}  // namespace
