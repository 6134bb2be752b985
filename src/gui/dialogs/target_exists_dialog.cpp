/*
 * Asks what to do when a transfer's target already exists and returns the choice. FileFactsText
 * turns size and time into one line for each of the two files, and AskTargetExists runs a modal
 * dialog whose procedure writes the answer on OK.
 */
#include "gui/dialogs/target_exists_dialog.h"

#include <ctime>

#include "engine/text/strings.h"
#include "gui/resources/target_exists_dialog.h"
#include "gui/ui/input_dialogs.h"
#include "platform/qt/dialog.h"

std::string FileFactsText(const FileFacts& facts) {
  std::string out;
  if (facts.size_known) out = res::TextWith(res::Str::kExistsBytes, std::to_string(facts.size));
  // A time of 0 means unknown and adds nothing. With both facts known the result is "size, time";
  // with neither it is empty.
  if (facts.mtime != 0) {
    const std::time_t t = static_cast<std::time_t>(facts.mtime);
    char when[32] = "";
    if (const std::tm* tm = std::localtime(&t))
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", tm);
    if (!out.empty() && when[0] != '\0') out += ", ";
    out += when;
  }
  return out;
}

ExistsAnswer AskTargetExists(plat::Hwnd owner, const ExistsQuestion& question) {
  using namespace res;
  // Filled in by OK alone; after Cancel the choice keeps its initial value, so callers should look
  // at cancelled first.
  ExistsAnswer answer;
  // Resume makes sense only when the target is the smaller one.
  const bool can_resume = !question.source.size_known || !question.target.size_known ||
                          question.target.size < question.source.size;
  auto proc = [&](plat::Hwnd dlg, const plat::Message& m) -> bool {
    if (AnswerControlColour(dlg, m)) return true;
    if (m.type == plat::Msg::InitDialog) {
      CentreDialog(dlg);
      plat::set_item_text(dlg, kExistsTargetName, question.target_path);
      plat::set_item_text(dlg, kExistsSourceFacts, FileFactsText(question.source));
      plat::set_item_text(dlg, kExistsTargetFacts, FileFactsText(question.target));
      // The radio ids follow kExistsFirstChoice in the order of ExistsChoice, which is what allows
      // this sum and the cast in the OK loop.
      plat::enable(plat::item(dlg, kExistsFirstChoice + static_cast<int>(ExistsChoice::kResume)),
                   can_resume);
      plat::set_check(plat::item(dlg, kExistsFirstChoice), 1);
      plat::set_focus(plat::item(dlg, plat::kIdOk));
      return true;
    }
    if (m.type != plat::Msg::Command) return false;
    if (m.id == plat::kIdOk) {
      for (int i = 0; i < kExistsChoiceCount; ++i)
        if (plat::get_check(plat::item(dlg, kExistsFirstChoice + i)) == 1)
          answer.choice = static_cast<ExistsChoice>(i);
      answer.apply_to_all = plat::get_check(plat::item(dlg, kExistsApplyAll)) == 1;
      plat::end_dialog(dlg, plat::kIdOk);
      return true;
    }
    if (m.id == plat::kIdCancel) {
      plat::end_dialog(dlg, plat::kIdCancel);
      return true;
    }
    return false;
  };
  const int r = plat::run_dialog(TargetExistsDialogTemplate(), owner, proc);
  // Anything but OK counts as cancelled.
  answer.cancelled = r != plat::kIdOk;
  return answer;
}
