/*
 * Settles what happens to a transfer whose target is already there. ExistsPolicy::Choose yields a
 * choice, fixed or asked for; PlanForTarget weighs it against what is known of both sides and
 * returns an action. A kRename plan carries no name: FreeTargetName finds one by probing through
 * the caller's callback.
 */
#include "engine/transfer/target_exists.h"

#include "engine/transfer/received_names_reduce.h"

namespace {
// Indexed by the value of ExistsChoice, so the order must follow the enumerators.
constexpr const char* kWords[kExistsChoiceCount] = {"overwrite", "newer", "resume", "rename",
                                                    "skip"};
}  // namespace

const char* ExistsChoiceWord(ExistsChoice choice) { return kWords[static_cast<int>(choice)]; }

std::optional<ExistsChoice> ExistsChoiceFromWord(std::string_view word) {
  for (int i = 0; i < kExistsChoiceCount; ++i)
    if (word == kWords[i]) return static_cast<ExistsChoice>(i);
  return std::nullopt;
}

TargetPlan PlanForTarget(ExistsChoice choice, const FileFacts& source, const FileFacts& target) {
  TargetPlan plan;
  if (!target.exists) return plan;
  switch (choice) {
    case ExistsChoice::kOverwrite:
      return plan;
    case ExistsChoice::kOverwriteIfDifferent: {
      // An unknown size counts as different, so the file is transferred rather than skipped on a
      // guess. With equal sizes, times 200 against 100 transfer and 100 against 100 skip.
      const bool other_size =
          !source.size_known || !target.size_known || source.size != target.size;
      const bool newer = source.mtime != 0 && target.mtime != 0 && source.mtime > target.mtime;
      if (other_size || newer) return plan;
      plan.action = TargetPlan::Action::kSkip;
      plan.reason = "same size, not newer";
      return plan;
    }
    case ExistsChoice::kResume:
      if (!target.size_known || target.size == 0) return plan;  // nothing there to keep
      if (source.size_known && target.size == source.size) {
        plan.action = TargetPlan::Action::kSkip;
        plan.reason = "complete already";
        return plan;
      }
      // With a source of 300 bytes, a target of 500 is transferred whole and one of 200 resumes at
      // 200; an unknown source size resumes too.
      if (source.size_known && target.size > source.size) return plan;  // not a part of it
      plan.action = TargetPlan::Action::kResume;
      plan.offset = target.size;
      return plan;
    case ExistsChoice::kRename:
      plan.action = TargetPlan::Action::kRename;
      return plan;
    case ExistsChoice::kSkip:
      plan.action = TargetPlan::Action::kSkip;
      plan.reason = "exists";
      return plan;
  }
  return plan;
}

std::string FreeTargetName(const std::string& name,
                           const std::function<bool(const std::string&)>& exists) {
  if (!exists(name)) return name;
  // The counter forms of received names: "base.NNN" without an extension, else "baseNNN.ext".
  ReducedName parts;
  parts.name = name;
  const std::size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".profile" is all base, while "a.tar.gz" splits into
  // "a.tar" and "gz".
  if (dot == std::string::npos || dot == 0) {
    parts.base = name;
  } else {
    parts.base = name.substr(0, dot);
    parts.ext = name.substr(dot + 1);
  }
  for (int n = 0; n < kUniqueAttempts; ++n) {
    std::string next = CounterName(parts, static_cast<unsigned>(n), false);
    if (!exists(next)) return next;
  }
  return {};
}

std::optional<ExistsChoice> ExistsPolicy::Choose(const ExistsQuestion& question) {
  if (fixed_) return fixed_;
  if (!ask_) return ExistsChoice::kOverwrite;  // nobody to ask: a single transfer's behaviour
  ExistsAnswer a = ask_(question);
  // Tested before apply_to_all, so a cancelled answer is never kept as the fixed choice.
  if (a.cancelled) return std::nullopt;
  if (a.apply_to_all) fixed_ = a.choice;
  return a.choice;
}
