/*
 * Picks the help table for a language and scans it from the top, so the first page with the wanted
 * topic number is the one found.
 */
#include "gui/resources/help_pages.h"

std::span<const HelpPage> HelpPagesIn(res::Language language) {
  // English is the only language tested for; any other value gets the Chinese pages.
  return language == res::Language::kEnglish ? EnglishHelpPages() : ChineseHelpPages();
}

const HelpPage* FindHelpPage(int topic) {
  for (const HelpPage& p : HelpPagesIn(res::CurrentLanguage())) {
    // p refers to an entry of the table behind the span, not to a copy, so its address can be
    // handed out after the loop.
    if (p.topic == topic) return &p;
  }
  return nullptr;
}
