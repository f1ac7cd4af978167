#pragma once

#include <memory>
#include <string>

#include "tolvex/platform/web_view.h"
#include "ui/TolvexPageGuard.h"
#include "ui/TolvexScreenController.h"

namespace tolvex::ui {

// What every web screen logs of a load that failed: the failure of its
// request and of its navigation, which the web view reports as one.
void logLoadFailure(const std::string& error);

// A full-screen page in one web view ("webviewMain") that closes its screen
// by navigating to an address beginning with "close:", in any letter case,
// from its main frame while it shows the origin the screen loaded. A page
// that failed to load, did not load within the time-out, or left that origin
// would leave the player no way out, as would a screen given no page: the
// screen then shows its own close control ("buttonClose", hidden until then).
class WebPageController : public ScreenController {
 public:
  static constexpr const char* kWebView = "webviewMain";
  static constexpr const char* kCloseButton = "buttonClose";

  void closeView();
  // The web view's delegate: asked before every load, told of its end.
  bool shouldStartLoadWithRequest(const platform::Navigation& navigation);
  void webViewDidFinishLoad(const std::string& url);
  // One failure of a load: of the page's request (didFailLoadWithError) and of
  // its navigation (didFailNavigation) alike.
  void didFailLoadWithError(const std::string& error);

  [[nodiscard]] const std::shared_ptr<platform::WebView>& webviewMain() const { return webviewMain_; }

 protected:
  // The class name the screen's log lines start with.
  WebPageController(ScreenRef view, const char* logName) : ScreenController(std::move(view)), logName_(logName) {}

  // Loads the screen's page; none to load leaves the close control shown.
  virtual void loadWebview() = 0;
  void load(const std::string& url);
  void showCloseControl();

 private:
  void viewDidLoad() override;
  void handleAction(const platform::Action& action) override;
  void initControls();

  const char* logName_;
  std::shared_ptr<platform::WebView> webviewMain_;
  PageGuard guard_;
  bool pageLoaded_ = false;
};

}  // namespace tolvex::ui
