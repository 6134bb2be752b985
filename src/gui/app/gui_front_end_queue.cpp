#include "gui/app/gui_front_end_queue.h"

#include <cstddef>
#include <utility>

#include "platform/qt/window.h"

GuiFrontEndQueue::~GuiFrontEndQueue() {
  DropAround();
  RunPending();
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->open = false;
  state_->tasks.clear();
}

void GuiFrontEndQueue::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->open) return;
    state_->tasks.push_back(std::move(task));
    // A call of the event loop is on its way already: it takes this task too. One wake-up of
    // the program's thread per burst, not one per log line.
    if (state_->call_pending) return;
    state_->call_pending = true;
  }
  plat::post_to_ui([state = state_] { RunPosted(state); });
}

void GuiFrontEndQueue::RunPosted(const std::shared_ptr<State>& shared) {
  State& state = *shared;
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // What is posted from now on gets a call of its own, so a task that opens a dialog (a
    // nested event loop) does not hold back the ones behind it.
    state.call_pending = false;
    count = state.tasks.size();
  }
  // Each run takes the oldest task left, so the order holds however calls and RunPending
  // interleave.
  std::size_t ran = 0;
  while (ran < count && RunOne(state)) ++ran;
  if (ran == 0 || state.batch_ms <= 0) return;
  // Busy: the next look comes after the batch interval, and what is posted meanwhile waits
  // for it rather than waking this thread task by task. A look that finds nothing ends it.
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.call_pending || !state.open) return;
    state.call_pending = true;
  }
  plat::post_to_ui_after(state.batch_ms, [shared] { RunPosted(shared); });
}

bool GuiFrontEndQueue::RunOne(State& state) {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.tasks.empty()) return false;
    task = std::move(state.tasks.front());
    state.tasks.pop_front();
  }
  if (state.around) {
    const Around around = state.around;  // the task may end the owner
    around(task);
  } else {
    task();
  }
  return true;
}

void GuiFrontEndQueue::DropAround() { state_->around = nullptr; }

void GuiFrontEndQueue::RunPending() {
  const std::shared_ptr<State> state = state_;  // a task may end the queue's owner
  while (RunOne(*state)) {
  }
}
