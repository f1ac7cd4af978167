#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tolvex/platform/screen.h"

namespace tolvex::headless {

// A web view that records what it was asked to load; a test drives its
// navigations and their outcome.
class HeadlessWebView final : public platform::WebView {
 public:
  void load(const std::string& url) override;
  [[nodiscard]] std::string currentURL() const override { return currentURL_; }
  void setNavigationDecider(std::function<bool(const std::string& url)> decide) override;
  void setLoadHandlers(std::function<void()> loaded, std::function<void(const std::string& error)> failed) override;

  // A navigation started by the page; answers whether the decider allowed it.
  bool navigate(const std::string& url);
  void finishLoading();
  void failLoading(const std::string& error);
  [[nodiscard]] const std::vector<std::string>& loadedURLs() const { return loadedURLs_; }

 private:
  std::string currentURL_;
  std::vector<std::string> loadedURLs_;
  std::function<bool(const std::string&)> decide_;
  std::function<void()> loaded_;
  std::function<void(const std::string&)> failed_;
};

// A screen as a view model: control texts and visibility, the actions its
// definition offers, and web views.
class HeadlessScreen final : public platform::Screen {
 public:
  HeadlessScreen(std::string identifier, std::vector<std::string> controls, std::vector<std::string> actions);

  [[nodiscard]] std::string identifier() const override { return identifier_; }
  void setText(const std::string& control, const std::string& text) override;
  [[nodiscard]] std::string text(const std::string& control) const override;
  void setHidden(const std::string& control, bool hidden) override;
  [[nodiscard]] bool isHidden(const std::string& control) const override;
  void scrollToEnd(const std::string& control) override;
  std::shared_ptr<platform::WebView> attachWebView(const std::string& container) override;
  void setActionHandler(std::function<void(const std::string& action)> handler) override;
  void setOwner(std::shared_ptr<void> owner) override { owner_ = std::move(owner); }

  [[nodiscard]] const std::vector<std::string>& controls() const { return controls_; }
  [[nodiscard]] const std::vector<std::string>& actions() const { return actions_; }
  [[nodiscard]] std::shared_ptr<HeadlessWebView> webView(const std::string& container) const;
  [[nodiscard]] const std::map<std::string, std::shared_ptr<HeadlessWebView>>& webViews() const { return webViews_; }
  // Triggers an action the way a tap would; false when the screen has no such action.
  bool press(const std::string& action);
  // Drops the controller and the handler, as a dismissal does.
  void release();

 private:
  std::string identifier_;
  std::vector<std::string> controls_;
  std::vector<std::string> actions_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> hidden_;
  std::map<std::string, std::shared_ptr<HeadlessWebView>> webViews_;
  std::function<void(const std::string&)> actionHandler_;
  std::shared_ptr<void> owner_;
};

}  // namespace tolvex::headless
