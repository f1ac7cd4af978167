#include "ui/TolvexWebPageController.h"

#include <string_view>

#include "util/TolvexLog.h"
#include "util/TolvexText.h"
#include "util/TolvexUtil.h"

namespace tolvex::ui {
namespace {

constexpr std::string_view kCloseCommand = "close:";

}  // namespace

void logLoadFailure(const std::string& error) {
  TolvexLog::pushLog("Failed to load with error :%@", error);
  TolvexLog::pushLog("didFailNavigation : %@", error);
}

void WebPageController::viewDidLoad() {
  initControls();
  loadWebview();
}

void WebPageController::handleAction(const platform::Action& action) {
  if (action.name == "pushClose:") closeView();
}

void WebPageController::initControls() {
  view()->setHidden(kCloseButton, true);
  webviewMain_ = TolvexUtil::attachWebView(view(), kWebView);
  if (!webviewMain_) return;
  const std::weak_ptr<WebPageController> weak = std::static_pointer_cast<WebPageController>(shared_from_this());
  webviewMain_->setNavigationDecider([weak](const std::string& url) {
    const auto self = weak.lock();
    return !self || self->shouldStartLoadWithRequest(url);
  });
  webviewMain_->setLoadHandlers(
      [weak] {
        const auto self = weak.lock();
        if (self && self->webviewMain_) self->webViewDidFinishLoad(self->webviewMain_->currentURL());
      },
      [weak](const std::string& error) {
        if (const auto self = weak.lock()) self->didFailLoadWithError(error);
      });
  webviewMain_->setClearBackground(true);
}

void WebPageController::load(const std::string& url) {
  if (!webviewMain_ || url.empty()) {
    showCloseControl();
    return;
  }
  webviewMain_->load(url);
}

void WebPageController::showCloseControl() { view()->setHidden(kCloseButton, false); }

void WebPageController::closeView() {
  TolvexLog::pushLog("[%@] closeView", logName_);
  dismiss(true);
}

bool WebPageController::shouldStartLoadWithRequest(const std::string& url) {
  // Lower-cased for the test only: an allowed load keeps its own address.
  const std::string request = lowerCased(url);
  TolvexLog::pushLog("[shouldStartLoadWithRequest] requestString : %@", request);
  if (request.starts_with(kCloseCommand)) {
    closeView();
    return false;
  }
  TolvexLog::pushLog("webViewDidStartLoad");
  return true;
}

void WebPageController::webViewDidFinishLoad(const std::string& url) {
  TolvexLog::pushLog("[webViewDidFinishLoad] reponse : %@", url);
}

void WebPageController::didFailLoadWithError(const std::string& error) {
  logLoadFailure(error);
  showCloseControl();
}

}  // namespace tolvex::ui
