// The host a connection's engine calls see on the connection's thread. What they show (status
// lines, log window lines, progress, title, transfer mode, cues, capabilities) is posted to the
// front end's host through its queue and returns at once. A question (a text, a message box, a
// certificate to trust, or any the caller asks through Ask) is posted as a request: the
// connection's thread waits for the answer or for its stop token, whichever comes first. A stop
// answers "cancelled"; an answer that comes after it is dropped, and a request the front end has
// not begun by then is never shown. The request's state is shared with the posted task, so a
// connection gone meanwhile leaves nothing a late answer could write to.
//
// The log lines of the connection's thread (LogSink) go to the front end's message log on its
// thread, in the order they were logged.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "engine/connection/front_end_queue.h"
#include "engine/host.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "platform/net/stop.h"

class ThreadedHost : public EngineHost {
 public:
  // Both outlive every task this host posts (the front end's own objects).
  ThreadedHost(FrontEndQueue& front, EngineHost& front_host);
  ThreadedHost(const ThreadedHost&) = delete;
  ThreadedHost& operator=(const ThreadedHost&) = delete;

  // Asks on the front end's thread: `question` runs there with the front end's host and its
  // answer comes back; `if_stopped` when the calling thread's stop token (plat::current_stop_token)
  // is stopped first. Call from the connection's thread.
  template <class T>
  T Ask(std::function<T(EngineHost&)> question, T if_stopped);

  // The sink for the connection thread's log lines (ScopedThreadLogSink).
  ThreadLogSink* LogSink() { return &log_sink_; }

  std::optional<std::string> AskText(const TextRequest& request) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  TrustAnswer AskTrustCertificate(const CertificateQuestion& question) override;

  void OpenProgress(int direction, const std::string& status, bool dialog) override;
  void UpdateProgress(const ProgressFigures& figures) override;
  void CloseProgress() override;
  void BeginProgressRun() override;
  void EndProgressRun() override;
  void PlayCue(SoundCue cue) override;
  void ShowTransferMode(char mode) override;
  void SetTitle(const std::string& title) override;
  void ShowRemoteCapabilities(const RemoteCapabilities& caps) override;
  void LoggedOn() override;
  bool ShowRemoteFolder() override;
  void StayOpen() override;
  void ShowStatusLine(StatusLine which, std::string_view text, bool failed) override;
  void AppendLogWindowLine(std::string_view text, bool failed) override;
  void MarkLogWindowLastLine() override;
  // No event loop runs here; a wait for events is a wait that a stop ends.
  void WaitEvents(int ms) override;

 private:
  // Progress is shown as it stands when the front end gets to it: one update waits in its queue
  // at a time, and one is posted at most every kProgressPostMs however fast the bytes come (the
  // figures in between are kept, the last of them shown when the progress closes). Opening or
  // closing a progress starts afresh.
  static constexpr int kProgressPostMs = 15;
  struct ProgressSlot {
    std::mutex mutex;
    ProgressFigures figures;
    std::uint64_t generation = 0;
    bool posted = false;  // an update waits in the front end's queue
    bool held = false;    // figures came since the last update posted
    std::chrono::steady_clock::time_point last_post;
  };
  void Show(std::function<void(EngineHost&)> call);

  FrontEndQueue& front_;
  EngineHost& front_host_;
  std::shared_ptr<ProgressSlot> progress_ = std::make_shared<ProgressSlot>();
  ThreadLogSink log_sink_;
};

template <class T>
T ThreadedHost::Ask(std::function<T(EngineHost&)> question, T if_stopped) {
  struct Request {
    std::mutex mutex;
    std::condition_variable answered_cv;
    std::optional<T> answer;
    bool abandoned = false;  // the asker stopped waiting: nothing is shown or kept
  };
  const std::stop_token stop = plat::current_stop_token();
  if (stop.stop_requested()) return if_stopped;
  auto request = std::make_shared<Request>();
  EngineHost* host = &front_host_;
  front_.Post([request, host, question = std::move(question)] {
    {
      std::lock_guard<std::mutex> lock(request->mutex);
      if (request->abandoned) return;
    }
    T answer = question(*host);
    {
      std::lock_guard<std::mutex> lock(request->mutex);
      if (request->abandoned) return;
      request->answer = std::move(answer);
    }
    request->answered_cv.notify_all();
  });
  // Abandoned by the stop itself, on the stopping thread: once Cancel() returned, the front end
  // shows the question no more and its answer is not taken.
  const std::stop_callback on_stop(stop, [&request] {
    {
      std::lock_guard<std::mutex> lock(request->mutex);
      request->abandoned = true;
    }
    request->answered_cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(request->mutex);
  request->answered_cv.wait(lock,
                            [&] { return request->answer.has_value() || request->abandoned; });
  // A stop that came before this thread looked (the answer given after a Cancel the front end
  // pressed before the callback above was in place, say) wins over the answer.
  if (!request->answer || request->abandoned || stop.stop_requested()) return if_stopped;
  return std::move(*request->answer);
}
