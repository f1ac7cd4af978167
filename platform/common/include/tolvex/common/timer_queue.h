#pragma once

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "tolvex/platform/run_loop.h"

namespace tolvex::common {

// Timers of one clock ordered by due time, then by id (ids grow with each
// scheduling, so equal due times keep their scheduling order). Not thread-safe.
class TimerQueue {
 public:
  void add(platform::TimerId id, double due, platform::Task task);
  // The cancelled task, none when the id is not in this queue.
  std::optional<platform::Task> cancel(platform::TimerId id);
  [[nodiscard]] std::optional<double> nextDue() const;
  // Removes and answers the earliest timer due at or before `now` among those
  // with an id below `idLimit`, with its due time.
  std::optional<std::pair<double, platform::Task>> popDue(double now, platform::TimerId idLimit);

 private:
  std::map<std::pair<double, platform::TimerId>, platform::Task> byDue_;
  std::unordered_map<platform::TimerId, double> dueById_;
};

}  // namespace tolvex::common
