#include "tolvex/headless/headless_screen.h"

#include <algorithm>

namespace tolvex::headless {

void HeadlessWebView::load(const std::string& url) {
  currentURL_ = url;
  loadedURLs_.push_back(url);
}

void HeadlessWebView::setNavigationDecider(std::function<bool(const std::string& url)> decide) {
  decide_ = std::move(decide);
}

void HeadlessWebView::setLoadHandlers(std::function<void()> loaded, std::function<void(const std::string&)> failed) {
  loaded_ = std::move(loaded);
  failed_ = std::move(failed);
}

bool HeadlessWebView::navigate(const std::string& url) {
  if (decide_ && !decide_(url)) return false;
  load(url);
  return true;
}

void HeadlessWebView::finishLoading() {
  if (loaded_) loaded_();
}

void HeadlessWebView::failLoading(const std::string& error) {
  if (failed_) failed_(error);
}

HeadlessScreen::HeadlessScreen(std::string identifier, std::vector<std::string> controls,
                               std::vector<std::string> actions)
    : identifier_(std::move(identifier)), controls_(std::move(controls)), actions_(std::move(actions)) {}

void HeadlessScreen::setText(const std::string& control, const std::string& text) { texts_[control] = text; }

std::string HeadlessScreen::text(const std::string& control) const {
  const auto found = texts_.find(control);
  return found == texts_.end() ? std::string() : found->second;
}

void HeadlessScreen::setHidden(const std::string& control, bool hidden) { hidden_[control] = hidden; }

bool HeadlessScreen::isHidden(const std::string& control) const {
  const auto found = hidden_.find(control);
  return found != hidden_.end() && found->second;
}

void HeadlessScreen::scrollToEnd(const std::string& /*control*/) {}

std::shared_ptr<platform::WebView> HeadlessScreen::attachWebView(const std::string& container) {
  if (std::find(controls_.begin(), controls_.end(), container) == controls_.end()) return nullptr;
  auto view = std::make_shared<HeadlessWebView>();
  webViews_[container] = view;
  return view;
}

void HeadlessScreen::setActionHandler(std::function<void(const std::string& action)> handler) {
  actionHandler_ = std::move(handler);
}

std::shared_ptr<HeadlessWebView> HeadlessScreen::webView(const std::string& container) const {
  const auto found = webViews_.find(container);
  return found == webViews_.end() ? nullptr : found->second;
}

bool HeadlessScreen::press(const std::string& action) {
  if (std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return false;
  // The handler may dismiss this screen, which releases it: hold it meanwhile.
  const auto handler = actionHandler_;
  const auto owner = owner_;
  if (handler) handler(action);
  return true;
}

void HeadlessScreen::release() {
  actionHandler_ = nullptr;
  owner_.reset();
}

}  // namespace tolvex::headless
