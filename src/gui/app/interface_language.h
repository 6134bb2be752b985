// Which language the interface speaks: the `_config_` key "LANGUAGE" (0 = as the locale says,
// 1 = Chinese, 2 = English), and for 0 the locale of the environment.
#pragma once

#include "engine/text/strings.h"

enum LanguageSetting : int { kLanguageFromLocale = 0, kLanguageChinese = 1, kLanguageEnglish = 2 };

// The locale's language from LC_ALL, LC_MESSAGES and LANG (the first that is set and not empty
// wins, as the C library chooses): Chinese for zh* and for no locale, C or POSIX; English for
// every other locale. As in gettext, a LANGUAGE list ("zh_TW:en") then names the preferred
// language by its first entry, except under C or POSIX. Null pointers count as unset.
res::Language LanguageFromLocale(const char* lc_all, const char* lc_messages, const char* lang,
                                 const char* language_list = nullptr);
// The same from the program's environment.
res::Language LanguageFromEnvironment();

// The program's entry point records the locale's language here; until then it is Chinese.
void SetLocaleLanguage(res::Language language);

// The language a setting selects (an unknown value follows the locale).
res::Language LanguageForSetting(int setting);
// Makes the setting's language current: dialog texts, menus and the message boxes' buttons.
void ApplyInterfaceLanguage(int setting);
