#pragma once

#include <string>

namespace tolvex::platform {

// Opens an address in the system browser.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool openURL(const std::string& url) = 0;
};

}  // namespace tolvex::platform
