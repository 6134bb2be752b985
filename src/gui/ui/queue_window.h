// The transfer queue's window: one line per item (file, direction, size, progress, rate,
// state; a failed item keeps its reason), with pause / resume of the queue, cancel of the
// selected item or of all, retry of the failed ones and clearing of the finished ones.
#pragma once

#include <cstdint>
#include <string>

#include "engine/transfer/transfer_queue.h"
#include "platform/qt/window.h"

constexpr const char* kQueueWindowClass = "KORVELQUEUE";
constexpr int kQueueListId = 5601;
constexpr int kQueueHeaderFirstId = 5610;  // the column titles, one static each
constexpr int kQueueSummaryId = 5620;
constexpr int kQueuePauseId = 5631;
constexpr int kQueueCancelId = 5632;
constexpr int kQueueCancelAllId = 5633;
constexpr int kQueueRetryId = 5634;
constexpr int kQueueClearId = 5635;
constexpr int kQueueCloseId = 5636;
constexpr int kQueueRefreshTimer = 56;
constexpr int kQueueRefreshMs = 250;  // the list is rebuilt at most this often

// One item's line: "file\tdirection\tsize\tprogress\trate\tstate".
std::string QueueItemLine(const QueueItem& item, bool bytes_per_second);
// "完成 3 / 12   失敗 1   傳輸中 2" in the interface language (and the paused mark).
std::string QueueSummaryText(const QueueSummary& summary, bool paused);

class QueueWindow {
 public:
  // `scheduler` may be null: the buttons then act on the queue's items only.
  QueueWindow(TransferQueue& queue, QueueScheduler* scheduler);
  ~QueueWindow();
  QueueWindow(const QueueWindow&) = delete;
  QueueWindow& operator=(const QueueWindow&) = delete;

  // The scheduler the buttons drive from now on (a queue that got its workers later).
  void set_scheduler(QueueScheduler* scheduler);
  // Opens the window beside `owner`, or brings the open one to the front.
  void Open(plat::Hwnd owner);
  void Close();
  plat::Hwnd window() const;  // 0 while closed
  // Redraws the lines when the queue changed since the last time (the timer calls it too).
  void Refresh();

 private:
  bool Proc(plat::Hwnd hwnd, const plat::Message& msg);
  void Layout(int w, int h);
  void Command(int id);
  QueueItemId SelectedItem() const;
  void Forget();

  TransferQueue& queue_;
  QueueScheduler* scheduler_;
  plat::Hwnd window_ = plat::kNoWindow;
  std::uint64_t shown_revision_ = ~std::uint64_t{0};
  bool shown_paused_ = false;
};
