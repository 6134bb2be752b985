/*
 * Shows a transfer queue as a tabbed list that is rebuilt by polling: a timer calls Refresh, which
 * compares the queue's revision and the paused flag with the last ones shown and does nothing when
 * both match. Open creates the window, its controls and the timer; Proc then routes resizing to
 * Layout, and buttons and keys to Command. Command acts through the scheduler when there is one
 * and otherwise on the queue itself, then refreshes at once instead of waiting for the timer. The
 * queue is held by reference and the scheduler by plain pointer, so both must stay valid while the
 * window can still refresh.
 */
#include "gui/ui/queue_window.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "gui/dialogs/progress.h"
#include "platform/qt/dialog.h"

namespace {

// Column starts in dialog units (quarters of the average character width).
constexpr int kTabStops[] = {200, 240, 290, 330, 380};
// One more than the tab stops: the first column starts at the left edge and needs none. Adding a
// column means adding a title, a tab stop and a field in QueueItemLine together.
constexpr int kColumns = 6;
constexpr res::Str kColumnTitles[kColumns] = {res::Str::kQueueColFile, res::Str::kQueueColDirection,
                                              res::Str::kQueueColSize, res::Str::kQueueColProgress,
                                              res::Str::kQueueColRate, res::Str::kQueueColState};
// Indexed by the numeric value of QueueItemState, so the order must follow that enum and a new
// state needs an entry here.
constexpr res::Str kStateTexts[] = {res::Str::kQueueWaiting, res::Str::kQueueRunning,
                                    res::Str::kQueueDone,    res::Str::kQueueFailed,
                                    res::Str::kQueueSkipped, res::Str::kQueueCancelled};
struct ButtonDef {
  int id;
  res::Str text;
};
// Drives both creation in Open and placement in Layout, so the order here is the left-to-right
// order on screen.
constexpr ButtonDef kButtons[] = {
    {kQueuePauseId, res::Str::kQueuePause},         {kQueueCancelId, res::Str::kQueueCancelItem},
    {kQueueCancelAllId, res::Str::kQueueCancelAll}, {kQueueRetryId, res::Str::kQueueRetry},
    {kQueueClearId, res::Str::kQueueClearFinished}, {kQueueCloseId, res::Str::kQueueClose},
};
constexpr int kButtonWidthDu = 64, kButtonHeightDu = 14, kGapDu = 4, kHeaderHeightDu = 10;

// Horizontal units are quarters of the average character width, vertical ones eighths of the
// character height. With 8-pixel characters, 200 units give 200 * 8 / 4 = 400 pixels. Multiplying
// before dividing keeps the integer rounding small.
int PxX(int du) { return du * plat::dialog_base_units().avg_char_width / 4; }
int PxY(int du) { return du * plat::dialog_base_units().height / 8; }

// The path a person knows the file by: the remote one for a receive, the local one for a send.
const std::string& ShownPath(const QueueItem& item) {
  return item.direction == QueueDirection::kReceive ? item.remote_path : item.local_path;
}

std::string RateText(double bytes_per_sec, bool bytes_per_second) {
  // No measured rate leaves the cell empty rather than showing a zero.
  if (bytes_per_sec <= 0) return "";
  // The rate over one second, in the units the summary lines use.
  const Rate r = ComputeRate(static_cast<std::uint64_t>(bytes_per_sec), 0, 1000, bytes_per_second);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %s", r.value, r.unit);
  return text;
}

// A percentage when the size is known, the plain byte count when it is not, and nothing before the
// first byte. For example 2359296 of 5242880 bytes gives 45%.
std::string ProgressText(const QueueItem& item) {
  if (item.kind == QueueItemKind::kFolder) return "";
  // Decided before any arithmetic, so a finished empty file or one of unknown size also reads as
  // complete.
  if (item.state == QueueItemState::kDone) return "100%";
  // The size test also prevents a division by zero. A file that grew past its announced size can
  // exceed 100%, and the figure is capped at 999 to keep the cell narrow.
  if (item.size_known && item.size > 0 && item.bytes_done > 0)
    return std::to_string(std::min<std::uint64_t>(item.bytes_done * 100 / item.size, 999)) + "%";
  return item.bytes_done > 0 ? std::to_string(item.bytes_done) : "";
}

}  // namespace

// Writes all five tabs even when a field is empty; dropping one would shift the later fields into
// the wrong columns. The size cell holds the folder word for a folder and stays empty for a file
// of unknown size.
std::string QueueItemLine(const QueueItem& item, bool bytes_per_second) {
  const bool folder = item.kind == QueueItemKind::kFolder;
  std::string line = ShownPath(item);
  if (folder) line += "/";
  line += '\t';
  line += res::Text(item.direction == QueueDirection::kReceive ? res::Str::kQueueReceive
                                                               : res::Str::kQueueSend);
  line += '\t';
  if (folder)
    line += res::Text(res::Str::kQueueFolder);
  else if (item.size_known)
    line += std::to_string(item.size);
  line += '\t';
  line += ProgressText(item);
  line += '\t';
  // Waiting, failed, skipped and cancelled items may still carry an old rate, which is not shown.
  if (item.state == QueueItemState::kRunning || item.state == QueueItemState::kDone)
    line += RateText(item.rate, bytes_per_second);
  line += '\t';
  line += res::Text(kStateTexts[static_cast<int>(item.state)]);
  // A reason that only repeats the state is not shown twice.
  if (!item.reason.empty() && item.state != QueueItemState::kDone && item.reason != "cancelled")
    line += ": " + item.reason;
  return line;
}

// The done and total counts always appear, even as 0 / 0; the other counts appear only when they
// are not zero.
std::string QueueSummaryText(const QueueSummary& s, bool paused) {
  std::string t = std::string(res::Text(res::Str::kQueueDone)) + " " + std::to_string(s.done) +
                  " / " + std::to_string(s.files);
  if (s.running)
    t += "    " + std::string(res::Text(res::Str::kQueueRunning)) + " " + std::to_string(s.running);
  // Failed folders are added to failed files here, while the total above comes from the files
  // count alone.
  if (s.failed + s.folders_failed)
    t += "    " + std::string(res::Text(res::Str::kQueueFailed)) + " " +
         std::to_string(s.failed + s.folders_failed);
  if (s.skipped)
    t += "    " + std::string(res::Text(res::Str::kQueueSkipped)) + " " + std::to_string(s.skipped);
  if (s.cancelled)
    t += "    " + std::string(res::Text(res::Str::kQueueCancelled)) + " " +
         std::to_string(s.cancelled);
  if (paused) t += "    (" + std::string(res::Text(res::Str::kQueuePaused)) + ")";
  return t;
}

QueueWindow::QueueWindow(TransferQueue& queue, QueueScheduler* scheduler)
    : queue_(queue), scheduler_(scheduler) {}

QueueWindow::~QueueWindow() { Close(); }

void QueueWindow::set_scheduler(QueueScheduler* scheduler) {
  scheduler_ = scheduler;
  // Changing the scheduler does not by itself change the queue's revision, so without this reset
  // Refresh could return early and leave the pause button in its old enabled state.
  shown_revision_ = ~std::uint64_t{0};  // the pause button follows it at the next refresh
}

// Checks the stored handle against the platform, so a window destroyed elsewhere counts as closed
// and Open can create a new one.
plat::Hwnd QueueWindow::window() const {
  return plat::is_window(window_) ? window_ : plat::kNoWindow;
}

void QueueWindow::Open(plat::Hwnd owner) {
  if (window() != plat::kNoWindow) {
    plat::set_foreground(window_);
    return;
  }
  const plat::Rect r = plat::window_rect(owner);
  plat::WindowSpec desc;
  desc.class_name = kQueueWindowClass;
  desc.title = res::Text(res::Str::kQueueTitle);
  desc.x = r.x + 20;
  desc.y = r.y + 60;
  // At least wide enough for the last column's start plus 120 units: 380 + 120 = 500, or 1000
  // pixels with 8-pixel characters.
  desc.w = std::max(r.w, PxX(kTabStops[kColumns - 2] + 120));
  desc.h = std::max(r.h * 2 / 3, PxY(140));
  // The procedure captures this object, so the window must not outlive it; the destructor closes
  // it for that reason.
  desc.proc = [this](plat::Hwnd h, const plat::Message& m) { return Proc(h, m); };
  desc.background = plat::sys_color(plat::SysColor::ButtonFace);
  window_ = plat::create_window(desc);
  if (window_ == plat::kNoWindow) return;

  for (int c = 0; c < kColumns; ++c) {
    plat::ControlSpec head;
    head.kind = plat::ControlKind::Static;
    head.id = kQueueHeaderFirstId + c;
    head.text = res::Text(kColumnTitles[c]);
    head.style = plat::kStyleNoPrefix;
    plat::create_control(window_, head);
  }
  plat::ControlSpec list;
  list.kind = plat::ControlKind::ListBox;
  list.id = kQueueListId;
  list.style = plat::kStyleTabStops | plat::kStyleHScroll | plat::kStyleTabStop |
               plat::kStyleBorder | plat::kStyleNotify;
  plat::Hwnd lb = plat::create_control(window_, list);
  plat::list_set_tab_stops(lb, std::vector<int>(std::begin(kTabStops), std::end(kTabStops)));
  plat::ControlSpec summary;
  summary.kind = plat::ControlKind::Static;
  summary.id = kQueueSummaryId;
  summary.style = plat::kStyleNoPrefix;
  plat::create_control(window_, summary);
  for (const ButtonDef& b : kButtons) {
    plat::ControlSpec desc;
    desc.kind = plat::ControlKind::Button;
    desc.id = b.id;
    desc.text = res::Text(b.text);
    desc.style = plat::kStyleTabStop;
    plat::create_control(window_, desc);
  }
  const plat::Size cs = plat::client_size(window_);
  // Proc ignores a resize that arrives while window_ is still unset during creation, so the first
  // placement is made explicitly, once the controls exist.
  Layout(cs.w, cs.h);
  // A reopened window has an empty list although the queue may be unchanged since the last
  // showing; the reset makes Refresh fill it.
  shown_revision_ = ~std::uint64_t{0};
  Refresh();
  plat::set_timer(window_, kQueueRefreshTimer, kQueueRefreshMs);
  plat::show_window(window_, plat::ShowCmd::Normal);
}

void QueueWindow::Forget() { window_ = plat::kNoWindow; }

void QueueWindow::Close() {
  const plat::Hwnd w = window();
  // The handle is cleared before the window is destroyed, so a Destroy message or a nested Close
  // during destruction finds nothing left to do.
  Forget();
  if (w != plat::kNoWindow) {
    plat::kill_timer(w, kQueueRefreshTimer);
    plat::destroy_window(w);
  }
}

// Works up from the bottom edge for buttons and summary and gives the list what remains. With 8 by
// 16 pixel characters and a height of 400, the buttons start at 364, the summary at 336 and the
// list at 28, leaving it 300 high.
void QueueWindow::Layout(int w, int h) {
  const int margin = PxX(kGapDu), bw = PxX(kButtonWidthDu), bh = PxY(kButtonHeightDu);
  const int head_h = PxY(kHeaderHeightDu);
  const int buttons_y = h - margin - bh;
  const int summary_y = buttons_y - margin - head_h;
  const int list_y = margin + head_h;
  for (int c = 0; c < kColumns; ++c) {
    // A title spans from its own tab stop to the next, the last one to the window's width. The
    // same stops position the list's fields, so titles and fields line up.
    const int x = c == 0 ? 0 : PxX(kTabStops[c - 1]);
    const int next = c + 1 < kColumns ? PxX(kTabStops[c]) : w;
    plat::move(plat::item(window_, kQueueHeaderFirstId + c), margin + x + 2, margin, next - x,
               head_h);
  }
  plat::move(plat::item(window_, kQueueListId), margin, list_y, w - 2 * margin,
             std::max(bh, summary_y - margin - list_y));
  plat::move(plat::item(window_, kQueueSummaryId), margin, summary_y, w - 2 * margin, head_h);
  int x = margin;
  for (const ButtonDef& b : kButtons) {
    plat::move(plat::item(window_, b.id), x, buttons_y, bw, bh);
    x += bw + margin;
  }
}

void QueueWindow::Refresh() {
  if (window() == plat::kNoWindow) return;
  const bool paused = scheduler_ != nullptr && scheduler_->paused();
  if (queue_.revision() == shown_revision_ && paused == shown_paused_) return;
  shown_revision_ = queue_.revision();
  shown_paused_ = paused;
  const plat::Hwnd lb = plat::item(window_, kQueueListId);
  // Read before the list is cleared, and remembered by item id rather than by row, so the
  // selection follows its item when rows move. If the item is gone, nothing is selected.
  const QueueItemId selected = SelectedItem();
  const bool bytes = g_program.settings.tranrate == 1;
  std::vector<plat::ListItem> lines;
  lines.reserve(queue_.size());
  int select_at = -1;
  for (const QueueItem& i : queue_.items()) {
    if (i.id == selected) select_at = static_cast<int>(lines.size());
    lines.push_back({QueueItemLine(i, bytes), static_cast<long>(i.id)});
  }
  plat::list_clear(lb);
  plat::list_add_many(lb, std::move(lines));
  if (select_at >= 0) plat::list_set_cur_sel(lb, select_at);
  plat::set_item_text(window_, kQueueSummaryId, QueueSummaryText(queue_.Summary(), paused));
  plat::set_item_text(window_, kQueuePauseId,
                      res::Text(paused ? res::Str::kQueueResume : res::Str::kQueuePause));
  // Pausing exists only in the scheduler, so the button is disabled without one.
  plat::enable(plat::item(window_, kQueuePauseId), scheduler_ != nullptr);
}

QueueItemId QueueWindow::SelectedItem() const {
  const plat::Hwnd lb = plat::item(window_, kQueueListId);
  const int sel = plat::list_cur_sel(lb);
  // Each row carries its item's id as its value; 0 stands for no selection, and Command relies on
  // that.
  return sel < 0 ? 0 : static_cast<QueueItemId>(plat::list_value(lb, sel));
}

void QueueWindow::Command(int id) {
  switch (id) {
    case kQueuePauseId:
      if (scheduler_ == nullptr) break;
      if (scheduler_->paused())
        scheduler_->Resume();
      else
        scheduler_->Pause();
      break;
    case kQueueCancelId:
      if (QueueItemId item = SelectedItem(); item != 0) {
        if (scheduler_)
          scheduler_->Cancel(item);
        else
          queue_.Cancel(item);
      }
      break;
    case kQueueCancelAllId:
      if (scheduler_) {
        scheduler_->CancelAll();
      } else {
        for (const QueueItem& i : queue_.items()) queue_.Cancel(i.id);
      }
      break;
    case kQueueRetryId:
      if (scheduler_)
        scheduler_->RetryFailed();
      else
        queue_.RetryFailed();
      break;
    case kQueueClearId:
      queue_.RemoveFinished();
      break;
    case kQueueCloseId:
      Close();
      // Returns without the refresh below, because the window is already closed.
      return;
    default:
      return;
  }
  Refresh();
}

bool QueueWindow::Proc(plat::Hwnd hwnd, const plat::Message& msg) {
  switch (msg.type) {
    case plat::Msg::Size:
      if (hwnd == window_) Layout(msg.x, msg.y);
      return true;
    case plat::Msg::Timer:
      if (msg.id == kQueueRefreshTimer) Refresh();
      return true;
    case plat::Msg::Close:
      Close();
      return true;
    case plat::Msg::Destroy:
      if (hwnd == window_) Forget();
      return false;
    case plat::Msg::Command:
      // Other notification codes, such as those a list box sends, are not treated as commands.
      if (msg.code == plat::kButtonClicked || msg.code == plat::kNotifyNone ||
          msg.code == plat::kAccelerator) {
        Command(msg.id);
        return true;
      }
      return false;
    case plat::Msg::KeyDown:
      // Only the bare key counts; combinations with a modifier are left unhandled.
      if (msg.param == plat::kKeyEscape && msg.modifiers == 0) {
        Close();
        return true;
      }
      if (msg.param == plat::kKeyDelete && msg.modifiers == 0) {
        Command(kQueueCancelId);
        return true;
      }
      return false;
    default:
      return false;
  }
}
