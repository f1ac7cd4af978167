#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace tolvex::sandbox {

// Service requests in arrival order, kept only with --record-requests so that
// tests can check exactly what a client sent.
class RequestRecorder {
 public:
  // `body` is the parsed JSON body, or null when it was not JSON.
  void record(const std::string& path, nlohmann::json body);
  // [{"path": ..., "body": ...}, ...]
  nlohmann::json entries() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> entries_;
};

}  // namespace tolvex::sandbox
