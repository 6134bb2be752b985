#include "cmdline/terminal_host.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "cmdline/program_arguments.h"
#include "platform/net/terminal.h"

std::string TerminalBoxText(std::string_view text) {
  std::string out;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    out += kProgramCommandName;
    out += ": ";
    out += text.substr(from, end - from);
    out += '\n';
    from = end + 1;
  }
  return out;
}

std::optional<std::string> TerminalHost::AskText(const TextRequest& request) {
  std::string prompt = request.prompt;
  if (!request.initial.empty() && !request.password) prompt += " [" + request.initial + "]";
  std::optional<std::string> typed = plat::read_terminal_line(prompt + " ", !request.password);
  if (typed && typed->empty() && !request.password) return request.initial;
  return typed;
}

BoxAnswer TerminalHost::ShowMessageBox(const MessageBoxRequest& request) {
  const std::string text = TerminalBoxText(request.text);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  switch (request.buttons) {
    case BoxButtons::kOk:
      return BoxAnswer::kOk;
    case BoxButtons::kYesNo:
      return BoxAnswer::kNo;
    default:
      return BoxAnswer::kCancel;
  }
}

void TerminalHost::WaitEvents(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
