// What to do when the target of a queued file exists already: the user's choice (asked once per
// file, or once for the whole queue with "apply to all"), and what it comes to for one file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class ExistsChoice : std::uint8_t {
  kOverwrite,
  kOverwriteIfDifferent,  // newer source or another size; otherwise the file is skipped
  kResume,                // go on from the target's size (REST), when it is the smaller one
  kRename,                // a free name with the counter forms of received names
  kSkip,
};
constexpr int kExistsChoiceCount = 5;

// The command line's words for the choices ("-exists WORD"), and back.
const char* ExistsChoiceWord(ExistsChoice choice);
std::optional<ExistsChoice> ExistsChoiceFromWord(std::string_view word);

// What is known of one side of a transfer. A time of 0 is unknown.
struct FileFacts {
  bool exists = false;
  std::uint64_t size = 0;
  bool size_known = false;
  std::int64_t mtime = 0;  // seconds since 1970, UTC
};

struct ExistsQuestion {
  std::string source_name;  // shown as the file the question is about
  std::string target_path;
  bool receiving = true;
  FileFacts source, target;
};

struct ExistsAnswer {
  ExistsChoice choice = ExistsChoice::kSkip;
  bool apply_to_all = false;
  bool cancelled = false;  // the dialog's Cancel: the queue stops (the rest is cancelled)
};

// What a transfer does with its target.
struct TargetPlan {
  enum class Action { kTransfer, kResume, kRename, kSkip } action = Action::kTransfer;
  std::uint64_t offset = 0;  // kResume: bytes already there
  std::string reason;        // kSkip: why (for the queue's state column)
};
TargetPlan PlanForTarget(ExistsChoice choice, const FileFacts& source, const FileFacts& target);

// The first of name, then its counter forms (as RECU makes them), that `exists` says is free;
// empty when all are taken.
std::string FreeTargetName(const std::string& name,
                           const std::function<bool(const std::string&)>& exists);

// One queue's answers: asks through `ask` until an answer says "apply to all", then keeps it.
class ExistsPolicy {
 public:
  using Ask = std::function<ExistsAnswer(const ExistsQuestion&)>;
  ExistsPolicy() = default;
  explicit ExistsPolicy(ExistsChoice fixed) : fixed_(fixed) {}  // command line: never asks
  void set_ask(Ask ask) { ask_ = std::move(ask); }
  // nullopt: the user cancelled the queue.
  std::optional<ExistsChoice> Choose(const ExistsQuestion& question);
  void Reset() { fixed_.reset(); }
  // True when Choose() will not ask (a fixed choice, an answer for all, or nobody to ask).
  bool decided() const { return fixed_.has_value() || !ask_; }

 private:
  std::optional<ExistsChoice> fixed_;
  Ask ask_;
};
