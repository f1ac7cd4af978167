#pragma once

#include <functional>
#include <string>

namespace tolvex::platform {

// Opens an address in the system browser.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool openURL(const std::string& url) = 0;
  // Like openURL, for a caller that waits on what the browser does: a
  // failure known only after the call (the browser could not start after
  // all) reaches onFailure on the loop's thread with the reason. An opener
  // that learns nothing more answers as openURL does.
  virtual bool openURLWatched(const std::string& url, std::function<void(const std::string& reason)> onFailure) {
    (void)onFailure;
    return openURL(url);
  }
};

}  // namespace tolvex::platform
