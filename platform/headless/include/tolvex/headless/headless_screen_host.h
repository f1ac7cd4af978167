#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/headless/headless_screen.h"
#include "tolvex/platform/screen_host.h"
#include "tolvex/views/presentation_chain.h"

namespace tolvex::headless {

// Screens from a JSON definition set ("<set>.json" in the resources folder,
// see screen_definitions.h), a presentation chain, alerts a test can answer,
// and the window's orientation, which a test can turn.
class HeadlessScreenHost final : public platform::ScreenHost {
 public:
  struct OpenAlert {
    platform::AlertId id;
    std::string presenter;  // identifier of the presenting screen; empty for a system alert
    platform::AlertSpec spec;
    platform::AlertPressHandler onPress;
  };

  // Animations run on `loop` and web views load through `http`; either may be
  // none (animations then end at once, loads wait for a test).
  explicit HeadlessScreenHost(std::filesystem::path resourcesDir, platform::RunLoop* loop = nullptr,
                              platform::HttpExchange* http = nullptr);
  ~HeadlessScreenHost() override;
  HeadlessScreenHost(const HeadlessScreenHost&) = delete;
  HeadlessScreenHost& operator=(const HeadlessScreenHost&) = delete;

  platform::ScreenRef createScreen(const std::string& definitionSet, const std::string& identifier) override;
  [[nodiscard]] std::string whyNotCreated(const std::string& definitionSet,
                                          const std::string& identifier) const override;
  platform::Presentation present(const platform::ScreenRef& presenter, const platform::ScreenRef& screen,
                                 bool animated) override;
  void dismissPresented(const platform::ScreenRef& presenter, bool animated) override;
  void dismiss(const platform::ScreenRef& screen, bool animated) override;
  [[nodiscard]] platform::ScreenRef presentedBy(const platform::ScreenRef& presenter) const override;
  platform::AlertId showAlert(const platform::ScreenRef& presenter, platform::AlertSpec alert,
                              platform::AlertPressHandler onPress) override;
  void dismissAlert(platform::AlertId id, bool animated) override;
  [[nodiscard]] platform::InterfaceOrientation interfaceOrientation() const override { return window_->interface; }
  [[nodiscard]] platform::DeviceOrientation deviceOrientation() const override { return window_->device; }
  platform::ObserverId addOrientationObserver(std::function<void()> changed) override;
  void removeOrientationObserver(platform::ObserverId id) override;
  [[nodiscard]] platform::Insets safeAreaInsets() const override { return window_->safeArea; }

  // A screen of no definition, such as the engine's root screen.
  [[nodiscard]] std::shared_ptr<HeadlessScreen> makeBareScreen(const std::string& identifier) const;
  // Turns the window (its width and height trade places when the interface
  // turns between portrait and landscape) and tells the observers.
  void setOrientation(platform::DeviceOrientation device, platform::InterfaceOrientation interface);
  // A window of that size in points, `scale` device pixels to the point. A
  // window wider than high is held landscape (interface landscapeRight,
  // device landscapeLeft), any other upright; the observers hear of a turn.
  void setWindowSize(const platform::Size& size, double scale);
  void setSafeAreaInsets(const platform::Insets& insets) { window_->safeArea = insets; }
  // For a host whose loop is made after its screens: screens made from now on animate on it.
  void attachRunLoop(platform::RunLoop* loop) { loop_ = loop; }
  [[nodiscard]] platform::Size windowSize() const { return window_->size; }

  // The presented screens, bottom first (the root is not among them).
  [[nodiscard]] std::vector<std::shared_ptr<HeadlessScreen>> presentedScreens() const;
  // The screens waiting for their presenter, in the order they came.
  [[nodiscard]] std::vector<std::shared_ptr<HeadlessScreen>> waitingScreens() const;
  // The topmost presented screen of that identifier, or none.
  [[nodiscard]] std::shared_ptr<HeadlessScreen> findPresented(const std::string& identifier) const;
  [[nodiscard]] const std::vector<OpenAlert>& alerts() const { return alerts_; }
  // Presses the button of that title on the newest open alert that has one;
  // false when no open alert has it.
  bool pressAlert(const std::string& title);
  // What a person sees: presented screens with their controls and actions,
  // the screens waiting to come, open alerts.
  [[nodiscard]] nlohmann::json state() const;

 private:
  const views::DefinitionSet* definitions(const std::string& definitionSet);
  [[nodiscard]] HeadlessScreenContext context() const;
  void tellOrientationObservers();

  std::filesystem::path resourcesDir_;
  platform::RunLoop* loop_;
  platform::HttpExchange* http_;
  std::shared_ptr<HeadlessWindow> window_ = std::make_shared<HeadlessWindow>();
  std::map<std::string, views::DefinitionSet> definitionSets_;
  std::map<platform::ObserverId, std::function<void()>> orientationObservers_;
  platform::ObserverId lastObserverId_ = 0;
  // Nothing to draw: a view model is all there is.
  views::PresentationChain<HeadlessScreen> chain_;
  std::vector<OpenAlert> alerts_;
  platform::AlertId lastAlertId_ = 0;
};

}  // namespace tolvex::headless
