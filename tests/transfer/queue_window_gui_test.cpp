// The queue window and the target-exists dialog with real widgets: the lines show every item's
// state (a failed one with its reason), and the buttons pause, cancel, retry and clear through
// the scheduler; the dialog's choice and "apply to all" come back to the queue.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/transfer/transfer_queue.h"
#include "gui/dialogs/target_exists_dialog.h"
#include "gui/resources/target_exists_dialog.h"
#include "gui/ui/queue_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace {

// Workers that hold their item until the test ends it.
class HeldWorker : public TransferWorker {
 public:
  QueueItemId current = 0;
  bool cancel_asked = false;
  void Begin(const QueueItem& item) override { current = item.id; }
  void Cancel() override { cancel_asked = true; }
};

class HeldSource : public WorkerSource {
 public:
  std::vector<HeldWorker*> workers;
  WorkerOpenResult Open(int) override {
    WorkerOpenResult r;
    auto w = std::make_unique<HeldWorker>();
    workers.push_back(w.get());
    r.kind = WorkerOpenResult::Kind::kOpened;
    r.worker = std::move(w);
    return r;
  }
};

class QueueWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    res::SetLanguage(res::Language::kEnglish);
    g_program.settings.tranrate = 1;  // rates in bytes per second
    main_ = plat::create_window(plat::WindowSpec{});
  }
  void TearDown() override {
    plat::destroy_window(main_);
    res::SetLanguage(res::Language::kChinese);
    g_program.settings.tranrate = 0;
  }
  std::vector<std::string> Lines(const QueueWindow& w) {
    std::vector<std::string> out;
    plat::Hwnd lb = plat::item(w.window(), kQueueListId);
    for (int i = 0; i < plat::list_count(lb); ++i) out.push_back(plat::list_text(lb, i));
    return out;
  }
  void End(HeldWorker* w, QueueScheduler& s, QueueItemState state, const char* reason = "") {
    QueueOutcome o;
    o.state = state;
    o.reason = reason;
    o.bytes = 7;
    w->current = 0;
    s.ItemEnded(w, o);
  }
  void Press(const QueueWindow& w, int id) {
    plat::send_command(w.window(), id, plat::kButtonClicked);
  }
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(QueueWindowGui, LinesFollowTheQueueAndTheButtonsDriveTheScheduler) {
  TransferQueue queue;
  HeldSource source;
  QueueScheduler scheduler(queue, source, 2, nullptr);
  const QueueItemId a = queue.AddFile(QueueDirection::kReceive, "/l/a", "/pub/a", 1000, true);
  const QueueItemId b = queue.AddFile(QueueDirection::kSend, "/l/b b", "/in/b b", 10, true);
  const QueueItemId c = queue.AddFile(QueueDirection::kReceive, "/l/c", "/pub/c", 0, false);
  scheduler.Step();
  queue.SetProgress(a, 500, 2048);

  QueueWindow window(queue, &scheduler);
  window.Open(main_);
  ASSERT_NE(window.window(), plat::kNoWindow);
  std::vector<std::string> lines = Lines(window);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "/pub/a\treceive\t1000\t50%\t2.00 KBps\trunning");
  EXPECT_EQ(lines[1], "/l/b b\tsend\t10\t\t\trunning");
  EXPECT_EQ(lines[2], "/pub/c\treceive\t\t\t\twaiting");

  End(source.workers[1], scheduler, QueueItemState::kFailed, "553 Could not create file.");
  window.Refresh();
  lines = Lines(window);
  EXPECT_EQ(lines[1], "/l/b b\tsend\t10\t70%\t\tfailed: 553 Could not create file.");
  EXPECT_EQ(lines[2], "/pub/c\treceive\t\t\t\trunning");  // the freed worker took it
  EXPECT_NE(plat::get_item_text(window.window(), kQueueSummaryId).find("failed 1"),
            std::string::npos);

  // Pause: the button becomes Resume and nothing new starts; Retry then waits for Resume.
  Press(window, kQueuePauseId);
  EXPECT_TRUE(scheduler.paused());
  EXPECT_EQ(plat::get_item_text(window.window(), kQueuePauseId), "&Resume");
  Press(window, kQueueRetryId);
  EXPECT_EQ(queue.Find(b)->state, QueueItemState::kWaiting);
  Press(window, kQueuePauseId);
  EXPECT_FALSE(scheduler.paused());

  // Cancel the selected item (the first, running): its worker is asked to stop.
  plat::list_set_cur_sel(plat::item(window.window(), kQueueListId), 0);
  Press(window, kQueueCancelId);
  EXPECT_TRUE(source.workers[0]->cancel_asked);
  End(source.workers[0], scheduler, QueueItemState::kFailed, "426 aborted");
  EXPECT_EQ(queue.Find(a)->state, QueueItemState::kCancelled);

  Press(window, kQueueCancelAllId);
  for (HeldWorker* w : source.workers)
    if (w->current != 0) End(w, scheduler, QueueItemState::kCancelled);
  EXPECT_EQ(queue.Summary().cancelled, 3u);
  // The lines kept their order and show the new states.
  window.Refresh();
  lines = Lines(window);
  for (const std::string& l : lines) EXPECT_NE(l.find("cancelled"), std::string::npos) << l;

  Press(window, kQueueRetryId);
  EXPECT_EQ(scheduler.running(), 2);
  while (scheduler.running() > 0)
    for (HeldWorker* w : source.workers)
      if (w->current != 0) End(w, scheduler, QueueItemState::kDone);
  EXPECT_EQ(queue.Find(c)->state, QueueItemState::kDone);
  EXPECT_TRUE(queue.Summary().all_succeeded());
  Press(window, kQueueClearId);
  EXPECT_TRUE(Lines(window).empty());
  Press(window, kQueueCloseId);
  EXPECT_EQ(window.window(), plat::kNoWindow);
}

TEST_F(QueueWindowGui, TheDialogReturnsTheChoiceAndApplyToAll) {
  ExistsQuestion q;
  q.target_path = "/tmp/site/a.bin";
  q.source = {true, 1000, true, 0};
  q.target = {true, 400, true, 0};
  plat::ScriptedAnswer a;
  a.expect = "DLG_TARGET_EXISTS";
  a.checks = {{res::kExistsFirstChoice + static_cast<int>(ExistsChoice::kResume), 1},
              {res::kExistsApplyAll, 1}};
  std::string shown;
  a.before_press = [&](plat::Hwnd dlg) {
    shown = plat::get_item_text(dlg, res::kExistsTargetFacts);
  };
  a.press = plat::kIdOk;
  plat::script_push(a);
  ExistsAnswer r = AskTargetExists(main_, q);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.choice, ExistsChoice::kResume);
  EXPECT_TRUE(r.apply_to_all);
  EXPECT_EQ(shown, "400 bytes");

  // Resume is offered only for a smaller target; Cancel stops the queue.
  q.target.size = 1000;
  plat::ScriptedAnswer c;
  bool resume_enabled = true;
  c.before_press = [&](plat::Hwnd dlg) {
    resume_enabled = plat::is_enabled(
        plat::item(dlg, res::kExistsFirstChoice + static_cast<int>(ExistsChoice::kResume)));
  };
  c.press = plat::kIdCancel;
  plat::script_push(c);
  r = AskTargetExists(main_, q);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(resume_enabled);

  // Through a queue's policy: answered once for all, then not asked again.
  ExistsPolicy policy;
  policy.set_ask([&](const ExistsQuestion& question) { return AskTargetExists(main_, question); });
  plat::ScriptedAnswer skip;
  skip.checks = {{res::kExistsFirstChoice + static_cast<int>(ExistsChoice::kSkip), 1},
                 {res::kExistsApplyAll, 1}};
  plat::script_push(skip);
  EXPECT_EQ(policy.Choose(q), ExistsChoice::kSkip);
  EXPECT_EQ(policy.Choose(q), ExistsChoice::kSkip);
  EXPECT_EQ(plat::script_pending(), 0u);
}

}  // namespace
