// Help: our own HTML pages by topic number, shown in the platform's help window.
#include "gui/ui/help.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/text/strings.h"
#include "gui/resources/help_pages.h"
#include "gui/ui/input_dialogs.h"
#include "platform/qt/dialog.h"

int HelpPageTopic(int topic) {
  // Gives the same result as the next line would for 0. Topics 0, 5 and 10 all end as 10, while 11
  // stays 11.
  if (topic == 0) topic = kHelpContentsTopic;
  return topic <= kHelpContentsTopic ? kHelpContentsTopic : topic;
}

std::string HelpPageHtml(int topic) {
  const HelpPage* page = FindHelpPage(HelpPageTopic(topic));
  std::string html = "<html><body>";
  if (page) {
    html += "<h2>" + std::string(page->title) + "</h2>" + page->body;
  } else {
    char missing[160];
    // The message names the topic as it was asked for, not the mapped one. snprintf cuts a long
    // text to 159 bytes plus the terminator.
    std::snprintf(missing, sizeof missing, res::Text(res::Str::kHelpNoTopic), topic);
    html += "<h2>" + std::string(res::Text(res::Str::kHelpTitle)) + "</h2><p>" + missing + "</p>";
  }
  // The contents page gets no link to itself, but the page for an unknown topic does get one, so
  // the reader can go on from there.
  if (!page || page->topic != kHelpContentsTopic) {
    html += "<hr><p><a href=\"" + std::string(kHelpLinkScheme) +
            std::to_string(kHelpContentsTopic) + "\">" + res::Text(res::Str::kHelpSeeContents) +
            "</a></p>";
  }
  html += "</body></html>";
  return html;
}

void ShowHelp(int topic) {
  // A link to another page ("topic:N") opens that page in the same window.
  plat::set_help_link_handler([](const std::string& href) {
    const std::string_view scheme = kHelpLinkScheme;
    // atoi gives 0 when no number follows the scheme, and topic 0 opens the contents. Links with
    // another scheme are ignored here.
    if (href.compare(0, scheme.size(), scheme) == 0)
      ShowHelp(std::atoi(href.c_str() + scheme.size()));
  });
  const HelpPage* page = FindHelpPage(HelpPageTopic(topic));
  plat::show_help_html(page ? page->title : res::Text(res::Str::kHelpTitle), HelpPageHtml(topic));
}
