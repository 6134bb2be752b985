// Help topics: which page a topic number opens, and the page's HTML.
#pragma once

#include <string>

int HelpPageTopic(int topic);  // 0 and anything up to 10: the contents (10)
std::string HelpPageHtml(int topic);
