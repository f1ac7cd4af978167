#pragma once

#include <memory>
#include <string>

#include "ui/TolvexWebPageController.h"

// Any page whose address the opener gives it, such as the full text of the terms.
class CommonWebViewController final : public tolvex::ui::WebPageController {
 public:
  static constexpr const char* kIdentifier = "CommonWebView";

  static std::shared_ptr<CommonWebViewController> create();

  // The address to load; set before the screen is presented.
  [[nodiscard]] const std::string& webviewURL() const { return webviewURL_; }
  void setWebviewURL(std::string url) { webviewURL_ = std::move(url); }

 private:
  friend class tolvex::ui::ScreenController;
  explicit CommonWebViewController(tolvex::ScreenRef view)
      : WebPageController(std::move(view), "CommonWebViewController") {}

  void loadWebview() override { load(webviewURL_); }

  std::string webviewURL_;
};
