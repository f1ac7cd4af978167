/*
 * Keeps timers in two maps that change together: byDue_, ordered by due time and then id, and
 * dueById_, which finds a timer's due time for cancel. Timers due at the same time come out in id
 * order. It takes no lock itself.
 */
#include "tolvex/common/timer_queue.h"

namespace tolvex::common {

void TimerQueue::add(platform::TimerId id, double due, platform::Task task) {
  byDue_.emplace(std::make_pair(due, id), std::move(task));
  dueById_.emplace(id, due);
}

std::optional<platform::Task> TimerQueue::cancel(platform::TimerId id) {
  const auto found = dueById_.find(id);
  if (found == dueById_.end()) {
    return std::nullopt;
  }
  // Used without a check because each id in dueById_ has its entry in byDue_.
  const auto timer = byDue_.find(std::make_pair(found->second, id));
  platform::Task task = std::move(timer->second);
  byDue_.erase(timer);
  dueById_.erase(found);
  return task;
}

std::optional<double> TimerQueue::nextDue() const {
  if (byDue_.empty()) {
    return std::nullopt;
  }
  return byDue_.begin()->first.first;
}

std::optional<std::pair<double, platform::Task>> TimerQueue::popDue(double now, platform::TimerId idLimit) {
  for (auto it = byDue_.begin(); it != byDue_.end() && it->first.first <= now; ++it) {
    // A timer that is too new is passed over, not a reason to stop. With now 3 and limit 5, timer
    // 7 due at 1 is skipped and timer 3 due at 2 is returned.
    if (it->first.second < idLimit) {
      std::pair<double, platform::Task> due{it->first.first, std::move(it->second)};
      dueById_.erase(it->first.second);
      byDue_.erase(it);
      return due;
    }
  }
  return std::nullopt;
}

}  // namespace tolvex::common
