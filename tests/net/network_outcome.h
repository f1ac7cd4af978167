/*
 * Copies what a network completion receives into a plain struct, so a test can inspect it after
 * the call. The pointers handed to the completion are not kept.
 */
#pragma once

#include <optional>
#include <string>
#include <thread>

#include "net/TolvexNetwork.h"

namespace tolvex::testing {

// The four values one completion received, and on which thread.
struct NetworkOutcome {
  // Counts completions, so a test can tell none, one and repeated calls apart.
  int calls = 0;
  std::thread::id thread;
  std::optional<TolvexHTTPResponse> response;
  std::optional<TolvexNetwork::Bytes> data;
  std::optional<JSON> json;
  std::optional<std::string> error;

  // True before a first completion too, so check calls as well.
  [[nodiscard]] bool isConnectionFailure() const { return !response && !data && !json && !error; }
  [[nodiscard]] std::string body() const { return data ? std::string(data->begin(), data->end()) : std::string(); }
};

// The handler holds a reference: the outcome must outlive the request and must not move.
inline TolvexNetwork::Handler recordInto(NetworkOutcome& outcome) {
  return [&outcome](const TolvexHTTPResponse* response, const TolvexNetwork::Bytes* data, const JSON* json,
                    const std::string* error) {
    ++outcome.calls;
    outcome.thread = std::this_thread::get_id();
    if (response) outcome.response = *response;
    if (data) outcome.data = *data;
    if (json) outcome.json = *json;
    if (error) outcome.error = *error;
  };
}

inline TolvexNetwork::Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace tolvex::testing
