// KORVEL's help: one HTML page per help topic number, Traditional Chinese.
#pragma once

constexpr int kHelpContentsTopic = 10;

struct HelpPage {
  int topic;
  const char* title;
  const char* body;  // HTML inside <body>
};

const HelpPage* FindHelpPage(int topic);  // nullptr when there is no such topic
