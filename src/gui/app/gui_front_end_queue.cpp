#include "gui/app/gui_front_end_queue.h"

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
  }
  // One call of the event loop per task; each runs the oldest task left, so the order holds
  // however the calls and RunPending interleave.
  plat::post_to_ui([state = state_] { RunOne(*state); });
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
