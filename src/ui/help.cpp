// Help: our own HTML pages by topic number, shown in the platform's help window.
#include "ui/help.h"

#include "platform/dialog.h"
#include "resources/help_pages.h"
#include "ui/input_dialogs.h"

// Maps a topic number to a page, wraps that page in HTML and shows it; 0 and numbers up to
// kHelpContentsTopic lead to the contents page.
int HelpPageTopic(int topic) {
  if (topic == 0) topic = kHelpContentsTopic;
  return topic <= kHelpContentsTopic ? kHelpContentsTopic : topic;
}

std::string HelpPageHtml(int topic) {
  const HelpPage* page = FindHelpPage(HelpPageTopic(topic));
  std::string html = "<html><body>";
  if (page) {
    html += "<h2>" + std::string(page->title) + "</h2>" + page->body;
  } else {
    // Prints the number the caller passed, not the mapped one.
    html += "<h2>KORVEL 輔助說明</h2><p>沒有第 " + std::to_string(topic) + " 號主題的說明。</p>";
  }
  // Only the contents page goes without the pointer to the contents.
  if (!page || page->topic != kHelpContentsTopic) {
    html += "<hr><p>請看輔助說明的目錄（在主視窗按 F1 或「輔 助」）。</p>";
  }
  html += "</body></html>";
  return html;
}

void ShowHelp(int topic) {
  const HelpPage* page = FindHelpPage(HelpPageTopic(topic));
  plat::show_help_html(page ? page->title : "KORVEL 輔助說明", HelpPageHtml(topic));
}
