/*
 * Keeps recorded request bodies behind one mutex, so that concurrent calls append, copy out or
 * empty the list without seeing it half changed.
 */
#include "request_recorder.h"

namespace tolvex::sandbox {

void RequestRecorder::record(const std::string& path, nlohmann::json body) {
  std::lock_guard lock(mutex_);
  entries_.push_back({{"path", path}, {"body", std::move(body)}});
}

nlohmann::json RequestRecorder::entries() const {
  std::lock_guard lock(mutex_);
  return nlohmann::json(entries_);
}

void RequestRecorder::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace tolvex::sandbox
