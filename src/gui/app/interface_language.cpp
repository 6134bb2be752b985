/*
 * Chooses between the interface's two languages and puts the choice into effect. The environment's
 * answer is kept in g_locale_language, which LanguageForSetting returns for setting 0 and for
 * unknown values. SetLocaleLanguage therefore has to run before ApplyInterfaceLanguage if the
 * locale is to count.
 */
#include "gui/app/interface_language.h"

#include <cstdlib>
#include <string_view>

#include "platform/qt/dialog.h"

namespace {
res::Language g_locale_language = res::Language::kChinese;

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }
}  // namespace

res::Language LanguageFromLocale(const char* lc_all, const char* lc_messages, const char* lang,
                                 const char* language_list) {
  const char* chosen = IsSet(lc_all) ? lc_all : IsSet(lc_messages) ? lc_messages : lang;
  if (!IsSet(chosen)) return res::Language::kChinese;
  std::string_view name(chosen);
  // "C", "C.UTF-8", "POSIX": the untranslated program, which is the Chinese one.
  const std::string_view base = name.substr(0, name.find_first_of(".@"));
  // Tested before the language list, so LC_ALL "C.UTF-8" stays Chinese even when LANGUAGE is "en".
  if (base == "C" || base == "POSIX") return res::Language::kChinese;
  if (IsSet(language_list)) {
    const std::string_view list(language_list);
    // Only the first entry counts: "zh_TW:en" gives "zh_TW". A list that starts with a colon has
    // an empty first entry and leaves the locale's own name in force.
    if (const std::string_view first = list.substr(0, list.find(':')); !first.empty()) name = first;
  }
  if (name.starts_with("zh")) return res::Language::kChinese;
  return res::Language::kEnglish;
}

res::Language LanguageFromEnvironment() {
  return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                            std::getenv("LANGUAGE"));
}

void SetLocaleLanguage(res::Language language) { g_locale_language = language; }

res::Language LanguageForSetting(int setting) {
  switch (setting) {
    case kLanguageChinese:
      return res::Language::kChinese;
    case kLanguageEnglish:
      return res::Language::kEnglish;
    default:
      return g_locale_language;
  }
}

void ApplyInterfaceLanguage(int setting) {
  using res::Str;
  using res::Text;
  res::SetLanguage(LanguageForSetting(setting));
  // Looked up after SetLanguage, so the buttons get their words in the language just chosen.
  plat::set_message_box_texts({Text(Str::kOk), Text(Str::kCancel), Text(Str::kBoxYes),
                               Text(Str::kBoxNo), Text(Str::kBoxRetry), Text(Str::kBoxAbort),
                               Text(Str::kBoxIgnore)});
}
