/*
 * Carries host calls made on a connection's thread over to the front end's host by posting tasks
 * to its queue. Calls without a result go through Show, which returns at once; calls that need an
 * answer go through Ask, which blocks until the task has answered or a stop comes. Tasks own
 * copies of their arguments, because the caller's references and views may be gone when they run.
 * The progress calls also share a mutex-guarded slot whose generation number tells queued updates
 * whether their progress is still current.
 */
#include "engine/connection/threaded_host.h"

#include <chrono>
#include <condition_variable>

ThreadedHost::ThreadedHost(FrontEndQueue& front, EngineHost& front_host)
    : front_(front), front_host_(front_host) {
  log_sink_ = [this](std::string_view text, bool failed) {
    front_.Post([line = std::string(text), failed] {
      if (failed) {
        // The text goes in as an argument, so a percent sign in it is not read as a format.
        LogFailedMessage("%s", line.c_str());
      } else {
        LogLine(line);
      }
    });
  };
}

void ThreadedHost::Show(std::function<void(EngineHost&)> call) {
  // Captures the front end's host and not `this`, so the task can still run after this object is
  // gone.
  front_.Post([host = &front_host_, call = std::move(call)] { call(*host); });
}

std::optional<std::string> ThreadedHost::AskText(const TextRequest& request) {
  return Ask<std::optional<std::string>>(
      [request](EngineHost& host) { return host.AskText(request); }, std::nullopt);
}

BoxAnswer ThreadedHost::ShowMessageBox(const MessageBoxRequest& request) {
  // A box with one button is a notice, but the engine goes on only once it was seen.
  const BoxAnswer stopped =
      request.buttons == BoxButtons::kOk ? BoxAnswer::kOk : BoxAnswer::kCancel;
  return Ask<BoxAnswer>([request](EngineHost& host) { return host.ShowMessageBox(request); },
                        stopped);
}

TrustAnswer ThreadedHost::AskTrustCertificate(const CertificateQuestion& question) {
  return Ask<TrustAnswer>(
      [question](EngineHost& host) { return host.AskTrustCertificate(question); },
      TrustAnswer::kCancel);
}

void ThreadedHost::OpenProgress(int direction, const std::string& status, bool dialog) {
  {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    // A queued update keeps the generation it was posted with: one posted under 3 finds 4 here and
    // returns. It returns before clearing `posted`, so the flag is reset here; otherwise later
    // updates would all wait on a dropped task.
    ++progress_->generation;
    progress_->posted = progress_->held = false;
  }
  Show([direction, status, dialog](EngineHost& h) { h.OpenProgress(direction, status, dialog); });
}

void ThreadedHost::UpdateProgress(const ProgressFigures& figures) {
  std::uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    progress_->figures = figures;
    if (progress_->posted) return;  // the update waiting in the queue shows these
    const auto now = std::chrono::steady_clock::now();
    // With a post at 100 ms, figures at 110 are held and those at 115 go out. No timer sends held
    // figures: the next update or CloseProgress does. A total of 0 skips the interval.
    if (figures.total != 0 &&
        now - progress_->last_post < std::chrono::milliseconds(kProgressPostMs)) {
      progress_->held = true;
      return;
    }
    progress_->posted = true;
    progress_->held = false;
    progress_->last_post = now;
    generation = progress_->generation;
  }
  front_.Post([slot = progress_, host = &front_host_, generation] {
    ProgressFigures shown;
    {
      std::lock_guard<std::mutex> lock(slot->mutex);
      if (slot->generation != generation) return;  // that progress was closed meanwhile
      slot->posted = false;
      // Copied so that the lock is released before the host draws, and UpdateProgress never waits
      // for the drawing.
      shown = slot->figures;
    }
    host->UpdateProgress(shown);
  });
}

void ThreadedHost::CloseProgress() {
  ProgressFigures last;
  bool pending = false;
  {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    pending = progress_->posted || progress_->held;
    last = progress_->figures;
    // Drops the queued update, which would otherwise show the same figures a second time.
    ++progress_->generation;
    progress_->posted = progress_->held = false;
  }
  // The figures that waited in the dropped update are shown before the progress closes.
  if (pending) Show([last](EngineHost& h) { h.UpdateProgress(last); });
  Show([](EngineHost& h) { h.CloseProgress(); });
}

void ThreadedHost::BeginProgressRun() {
  Show([](EngineHost& h) { h.BeginProgressRun(); });
}

void ThreadedHost::EndProgressRun() {
  Show([](EngineHost& h) { h.EndProgressRun(); });
}

void ThreadedHost::PlayCue(SoundCue cue) {
  Show([cue](EngineHost& h) { h.PlayCue(cue); });
}

void ThreadedHost::ShowTransferMode(char mode) {
  Show([mode](EngineHost& h) { h.ShowTransferMode(mode); });
}

void ThreadedHost::SetTitle(const std::string& title) {
  Show([title](EngineHost& h) { h.SetTitle(title); });
}

void ThreadedHost::ShowRemoteCapabilities(const RemoteCapabilities& caps) {
  Show([caps](EngineHost& h) { h.ShowRemoteCapabilities(caps); });
}

void ThreadedHost::LoggedOn() {
  Show([](EngineHost& h) { h.LoggedOn(); });
}

bool ThreadedHost::ShowRemoteFolder() {
  // Has a result to return, so it waits like a question; a stop gives false.
  return Ask<bool>([](EngineHost& h) { return h.ShowRemoteFolder(); }, false);
}

void ThreadedHost::StayOpen() {
  Show([](EngineHost& h) { h.StayOpen(); });
}

void ThreadedHost::ShowStatusLine(StatusLine which, std::string_view text, bool failed) {
  Show([which, line = std::string(text), failed](EngineHost& h) {
    h.ShowStatusLine(which, line, failed);
  });
}

void ThreadedHost::AppendLogWindowLine(std::string_view text, bool failed) {
  Show([line = std::string(text), failed](EngineHost& h) { h.AppendLogWindowLine(line, failed); });
}

void ThreadedHost::MarkLogWindowLastLine() {
  Show([](EngineHost& h) { h.MarkLogWindowLastLine(); });
}

void ThreadedHost::WaitEvents(int ms) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock<std::mutex> lock(mutex);
  // Nothing notifies and the predicate stays false, so only the time-out or the stop token ends
  // the wait. The caller must check for a stop itself, as SendCommandLine does between its 10 ms
  // slices.
  never.wait_for(lock, plat::current_stop_token(), std::chrono::milliseconds(ms),
                 [] { return false; });
}
