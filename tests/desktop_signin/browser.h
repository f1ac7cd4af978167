#pragma once

#include <map>
#include <string>
#include <vector>

#include "loopback_client.h"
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

// What the browser was shown (see browse in loopback_client.h).
using Page = HttpReply;

// The decoded query parameters of an address (first value of a repeated name).
std::map<std::string, std::string> queryOf(const std::string& url);
// The address without its query.
std::string withoutQuery(const std::string& url);

}  // namespace tolvex::testing
