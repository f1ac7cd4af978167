/*
 * Runs one web page as a screen. The first presentation wires up the web view, then lets the
 * derived screen choose an address, which comes back through load(). Navigations pass
 * shouldStartLoadWithRequest, which takes them as the close command or has the page guard judge
 * them. The close control is shown again when there is nothing to load, on a failure or time-out,
 * or once the page has left its origin.
 */
#include "ui/TolvexWebPageController.h"

#include <string_view>

#include "tolvex/platform/web_address.h"
#include "util/TolvexLog.h"
#include "util/TolvexText.h"
#include "util/TolvexUtil.h"

namespace tolvex::ui {
namespace {

constexpr std::string_view kCloseCommand = "close:";
constexpr const char* kCloseScheme = "close";

}  // namespace

void logLoadFailure(const std::string& error) {
  TolvexLog::pushLog("Failed to load with error :%@", error);
  TolvexLog::pushLog("didFailNavigation : %@", error);
}

void WebPageController::viewDidLoad() {
  // The order matters: initControls hides the close button and sets webviewMain_, while load()
  // needs that view and may show the button at once.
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
  // The controller owns the web view, so a strong reference in these handlers would keep both
  // alive; once the controller has gone, the decider refuses the load.
  const std::weak_ptr<WebPageController> weak = std::static_pointer_cast<WebPageController>(shared_from_this());
  webviewMain_->setCommandSchemes({kCloseScheme});
  webviewMain_->setNavigationDecider([weak](const platform::Navigation& navigation) {
    const auto self = weak.lock();
    return self && self->shouldStartLoadWithRequest(navigation);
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
  if (!platform::isWebAddress(url)) {
    TolvexLog::pushLog("[%@] the page is not a web address : %@", logName_, url);
    showCloseControl();
    return;
  }
  // The guard gets the page first, since the decider may be asked as soon as the load starts.
  guard_.setLoadedPage(url);
  webviewMain_->load(url);
  after(kPageLoadTimeoutSeconds, [this] {
    // after() keeps the controller, so this also runs when the player has closed the screen; it
    // then does nothing.
    if (pageLoaded_ || !isPresented()) return;
    TolvexLog::pushLog("[%@] the page did not load within %d seconds.", logName_,
                       static_cast<int>(kPageLoadTimeoutSeconds));
    showCloseControl();
  });
}

void WebPageController::showCloseControl() { view()->setHidden(kCloseButton, false); }

void WebPageController::closeView() {
  TolvexLog::pushLog("[%@] closeView", logName_);
  dismiss(true);
}

bool WebPageController::shouldStartLoadWithRequest(const platform::Navigation& navigation) {
  // Lower-cased for the test only: an allowed load keeps its own address.
  const std::string request = lowerCased(navigation.url);
  TolvexLog::pushLog("[shouldStartLoadWithRequest] requestString : %@", request);
  if (request.starts_with(kCloseCommand)) {
    // A command is never loaded as a page: "Close:" from the loaded page closes the screen, and
    // from elsewhere it is dropped.
    if (guard_.isFromLoadedPage(navigation)) closeView();
    return false;
  }
  if (!guard_.mayLoad(navigation)) return false;
  TolvexLog::pushLog("webViewDidStartLoad");
  return true;
}

void WebPageController::webViewDidFinishLoad(const std::string& url) {
  TolvexLog::pushLog("[webViewDidFinishLoad] reponse : %@", url);
  pageLoaded_ = true;
  // Its "close:" is no longer obeyed there: the screen's own control is the way back.
  if (guard_.leftLoadedOrigin(url)) {
    TolvexLog::pushLog("[%@] the page left the origin it was loaded from.", logName_);
    showCloseControl();
  }
}

void WebPageController::didFailLoadWithError(const std::string& error) {
  logLoadFailure(error);
  showCloseControl();
}

}  // namespace tolvex::ui
