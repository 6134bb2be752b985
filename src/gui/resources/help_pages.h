// KORVEL's help: one HTML page per help topic number, in each interface language
// (help_pages_zh.cpp, help_pages_en.cpp). Pages link each other with href="topic:N".
#pragma once

#include <span>

#include "engine/text/strings.h"

constexpr int kHelpContentsTopic = 10;
constexpr const char* kHelpLinkScheme = "topic:";

struct HelpPage {
  int topic;
  const char* title;
  const char* body;  // HTML inside <body>
};

std::span<const HelpPage> ChineseHelpPages();
std::span<const HelpPage> EnglishHelpPages();
std::span<const HelpPage> HelpPagesIn(res::Language language);

// The page of a topic in the current language; nullptr when there is no such topic.
const HelpPage* FindHelpPage(int topic);
