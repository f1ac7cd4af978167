#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tolvex::platform {

// A web view inside a screen's container control.
class WebView {
 public:
  virtual ~WebView() = default;

  virtual void load(const std::string& url) = 0;
  [[nodiscard]] virtual std::string currentURL() const = 0;
  // Asked before every navigation; answering false refuses it.
  virtual void setNavigationDecider(std::function<bool(const std::string& url)> decide) = 0;
  virtual void setLoadHandlers(std::function<void()> loaded, std::function<void(const std::string& error)> failed) = 0;
};

}  // namespace tolvex::platform
