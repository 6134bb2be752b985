// The "target exists" choices: what each comes to for one file, the free name of a rename, the
// command line's words, and "apply to all in this queue".
#include "engine/transfer/target_exists.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Tests the decision about a target that may already exist, in four separate parts: the plan for
// one source and target, the free name for a rename, the words for the choices, and the policy
// that asks the user. Facts describes an existing file of known size, while a default FileFacts
// serves as the absent or unsized one. Lambdas take the place of the directory and the user, so
// the tests open no file or dialog.
FileFacts Facts(std::uint64_t size, std::int64_t mtime = 0) {
  FileFacts f;
  f.exists = true;
  f.size = size;
  f.size_known = true;
  f.mtime = mtime;
  return f;
}

struct PlanCase {
  ExistsChoice choice;
  FileFacts source, target;
  TargetPlan::Action action;
  std::uint64_t offset;
};

TEST(TargetExists, WhatEachChoiceComesTo) {
  using A = TargetPlan::Action;
  const FileFacts none;
  // With kOverwriteIfDifferent, equal sizes fall back on the times: source 100 against target 200
  // is skipped, 300 against 200 is sent. A size of 11 against 10 is sent although that source is
  // older.
  const PlanCase cases[] = {
      {ExistsChoice::kSkip, Facts(10), none, A::kTransfer, 0},  // no target: always sent
      {ExistsChoice::kOverwrite, Facts(10), Facts(99), A::kTransfer, 0},
      {ExistsChoice::kSkip, Facts(10), Facts(10), A::kSkip, 0},
      {ExistsChoice::kRename, Facts(10), Facts(10), A::kRename, 0},
      {ExistsChoice::kOverwriteIfDifferent, Facts(10, 100), Facts(10, 100), A::kSkip, 0},
      {ExistsChoice::kOverwriteIfDifferent, Facts(10, 100), Facts(10, 200), A::kSkip, 0},
      {ExistsChoice::kOverwriteIfDifferent, Facts(10, 300), Facts(10, 200), A::kTransfer, 0},
      {ExistsChoice::kOverwriteIfDifferent, Facts(11, 100), Facts(10, 200), A::kTransfer, 0},
      {ExistsChoice::kResume, Facts(5000000000ull), Facts(4294967396ull), A::kResume,
       4294967396ull},  // past 4 GiB
      {ExistsChoice::kResume, Facts(10), Facts(10), A::kSkip, 0},
      {ExistsChoice::kResume, Facts(10), Facts(20), A::kTransfer, 0},  // not a part of it
      {ExistsChoice::kResume, Facts(10), Facts(0), A::kTransfer, 0},
  };
  for (const PlanCase& c : cases) {
    const TargetPlan p = PlanForTarget(c.choice, c.source, c.target);
    EXPECT_EQ(p.action, c.action) << ExistsChoiceWord(c.choice) << " " << c.source.size << "/"
                                  << c.target.size;
    // The large resume row expects 4294967396, which is 2^32 + 100; an offset cut to 32 bits would
    // come out as 100.
    EXPECT_EQ(p.offset, c.offset);
    if (p.action == A::kSkip) {
      EXPECT_FALSE(p.reason.empty());
    }
  }
  // Unknown sizes are treated as different: the file is sent again rather than kept stale.
  FileFacts unknown;
  unknown.exists = true;
  EXPECT_EQ(PlanForTarget(ExistsChoice::kOverwriteIfDifferent, unknown, Facts(1)).action,
            A::kTransfer);
}

TEST(TargetExists, RenameFindsTheFirstFreeCounterName) {
  std::set<std::string> taken{"readme.txt", "readme000.txt", "makefile"};
  auto exists = [&](const std::string& n) { return taken.count(n) != 0; };
  EXPECT_EQ(FreeTargetName("new.txt", exists), "new.txt");
  // readme000.txt is taken too, so the counter moves on to 001. A name with no extension gets the
  // counter as its extension.
  EXPECT_EQ(FreeTargetName("readme.txt", exists), "readme001.txt");
  EXPECT_EQ(FreeTargetName("makefile", exists), "makefile.000");
  // When each candidate is taken the search still ends, and the empty string tells the caller that
  // no name was found.
  EXPECT_EQ(FreeTargetName("x", [](const std::string&) { return true; }), "");
}

TEST(TargetExists, CommandLineWords) {
  for (int i = 0; i < kExistsChoiceCount; ++i) {
    const auto c = static_cast<ExistsChoice>(i);
    EXPECT_EQ(ExistsChoiceFromWord(ExistsChoiceWord(c)), c);
  }
  EXPECT_FALSE(ExistsChoiceFromWord("Overwrite").has_value());
  EXPECT_FALSE(ExistsChoiceFromWord("").has_value());
}

TEST(TargetExists, ApplyToAllAsksOnceCancelStopsAndAFixedChoiceNeverAsks) {
  int asked = 0;
  ExistsPolicy policy;
  std::vector<ExistsAnswer> answers = {{ExistsChoice::kSkip, false, false},
                                       {ExistsChoice::kRename, true, false}};
  // at() throws on a third question, so asking again after "apply to all" cannot pass unnoticed.
  policy.set_ask([&](const ExistsQuestion&) { return answers.at(asked++); });
  ExistsQuestion q;
  EXPECT_EQ(policy.Choose(q), ExistsChoice::kSkip);
  EXPECT_EQ(policy.Choose(q), ExistsChoice::kRename);
  EXPECT_EQ(policy.Choose(q), ExistsChoice::kRename);  // applied to all: not asked again
  EXPECT_EQ(asked, 2);

  ExistsPolicy cancel;
  cancel.set_ask([](const ExistsQuestion&) {
    return ExistsAnswer{ExistsChoice::kSkip, false, true};
  });
  EXPECT_FALSE(cancel.Choose(q).has_value());

  ExistsPolicy fixed(ExistsChoice::kResume);
  fixed.set_ask([&](const ExistsQuestion&) {
    ++asked;
    return ExistsAnswer{};
  });
  EXPECT_EQ(fixed.Choose(q), ExistsChoice::kResume);
  // The count is still 2 from the first policy: the callback set on the fixed policy was not
  // called.
  EXPECT_EQ(asked, 2);
}

}  // namespace
