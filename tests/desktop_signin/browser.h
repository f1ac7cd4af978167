#pragma once

#include <map>
#include <string>
#include <vector>

#include "tolvex/linux/poll_run_loop.h"
#include "tolvex/platform/url_opener.h"

namespace tolvex::testing {

// Keeps the addresses the client asked the system browser to open.
class RecordingUrlOpener final : public platform::UrlOpener {
 public:
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return opens;
  }
  bool openURLWatched(const std::string& url, std::function<void(const std::string& reason)> onFailure) override {
    onLaterFailure = std::move(onFailure);
    return openURL(url);
  }
  std::vector<std::string> opened;
  bool opens = true;  // false: the browser does not start
  // What the last watched open reports when the browser gives up after the call.
  std::function<void(const std::string& reason)> onLaterFailure;
};

struct Page {
  int status = 0;  // 0: no answer (refused, closed)
  std::string body;
};

// One request to a loopback address, sent from a helper thread while this
// thread pumps the loop (the listener under test runs on it). The target is
// sent exactly as given; `padding` adds a header field of that many bytes.
Page browse(linux_host::PollRunLoop& loop, const std::string& url, const std::string& method = "GET",
            std::size_t padding = 0);

// The decoded query parameters of an address (first value of a repeated name).
std::map<std::string, std::string> queryOf(const std::string& url);
// The address without its query.
std::string withoutQuery(const std::string& url);

}  // namespace tolvex::testing
