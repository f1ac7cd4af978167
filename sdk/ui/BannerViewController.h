#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "promotion/TolvexBanner.h"
#include "promotion/TolvexBannerScreen.h"
#include "tolvex/platform/geometry.h"
#include "tolvex/platform/web_view.h"
#include "ui/TolvexPageGuard.h"
#include "ui/TolvexScreenController.h"

// The screen that shows the queue's head banner over the game: its content
// page in the web view of its layout, revealed once the page has loaded,
// closed by the user or after its show time, then the next banner.
class BannerViewController final : public tolvex::ui::ScreenController, public tolvex::BannerScreen {
 public:
  static constexpr const char* kIdentifier = "BannerView";
  // Time to wait for the content page before the screen gives up on it.
  static constexpr double kPageLoadTimeoutSeconds = tolvex::ui::kPageLoadTimeoutSeconds;

  static std::shared_ptr<BannerViewController> create();

  void setBannerType(std::int32_t type) override { bannerType_ = type; }
  void setBannerInfo(std::shared_ptr<TolvexBanner> banner) override { bannerInfo_ = std::move(banner); }
  void setClosedHandler(std::function<void()> closed) override { closed_ = std::move(closed); }
  tolvex::platform::Presentation presentOn(const tolvex::ScreenRef& presenter, bool animated) override {
    return ScreenController::presentOn(presenter, animated);
  }

  void initControls();
  void initAllBanners();
  void loadWebview();
  void showBanner(std::int32_t type);
  void showBannerSlide(bool top);
  void showBannerWeb(std::int32_t type);
  void pushCloseBanner();
  // Dismisses the screen; once it has gone, the closed handler takes the next banner.
  void pushClose();
  void pushToday();
  void pushTouchBanner();
  // The web views' delegate: asked before every load, told of its end.
  bool shouldStartLoadWithRequest(const tolvex::platform::Navigation& navigation);
  void webViewDidStartLoad();
  void webViewDidFinishLoad(const std::string& url);
  // One failure of a load: of the page's request (didFailLoadWithError) and of
  // its navigation (didFailNavigation) alike.
  void didFailLoadWithError(const std::string& error);

  [[nodiscard]] const std::shared_ptr<TolvexBanner>& bannerInfo() const { return bannerInfo_; }
  [[nodiscard]] std::int32_t bannerType() const { return bannerType_; }
  [[nodiscard]] float durationBannerAni() const { return durationBannerAni_; }
  [[nodiscard]] const tolvex::platform::Rect& rectBannerOriginal() const { return rectBannerOriginal_; }
  [[nodiscard]] bool isAnimating() const { return isAnimating_; }
  [[nodiscard]] bool isShowBanner() const { return isShowBanner_; }
  [[nodiscard]] bool isTodayOn() const { return isTodayOn_; }

 private:
  friend class tolvex::ui::ScreenController;
  using ScreenController::ScreenController;

  void viewDidLoad() override;
  void viewDidDisappear() override;
  void handleAction(const tolvex::platform::Action& action) override;
  // Gives up on a page that failed or never loaded: the screen goes and the next banner comes.
  void abandonBanner();

  std::shared_ptr<TolvexBanner> bannerInfo_;
  std::int32_t bannerType_ = 0;
  float durationBannerAni_ = 0.5F;
  tolvex::platform::Rect rectBannerOriginal_;
  bool isAnimating_ = false;
  bool isShowBanner_ = false;
  bool isTodayOn_ = false;
  bool abandoned_ = false;
  tolvex::ui::PageGuard guard_;
  std::function<void()> closed_;
  // The web view of each layout, by the name of its control.
  std::map<std::string, std::shared_ptr<tolvex::platform::WebView>> webViews_;
};
