#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/screen_host.h"
#include "tolvex/views/presentation_chain.h"
#include "tolvex/views/screen_definitions.h"

namespace tolvex::gtk {

class GtkScreen;
class ScreenContext;

// The SDK's screens drawn with GTK 4 over the game's view, in the game's
// window: each presented screen is a layer of a GtkOverlay whose main child
// is the game's widget, alerts lie above them. Screens come from the
// definition set ("<set>.json" in the resources folder) with their styles and
// the images of res.bundle. The orientation follows the window's shape: wider
// than high is landscape (interface landscapeRight, device landscapeLeft),
// otherwise portrait; observers hear of each change as the window is resized.
// There are no system bars: the safe-area insets are 0. Main thread only.
class GtkScreenHost final : public platform::ScreenHost {
 public:
  // Screens over the overlay's main child, until the overlay is destroyed
  // with its window: then every screen and alert goes, the screens' handlers
  // hear that they have left, and their controllers are let go.
  GtkScreenHost(std::filesystem::path resourcesDir, GtkOverlay* overlay);
  ~GtkScreenHost() override;
  GtkScreenHost(const GtkScreenHost&) = delete;
  GtkScreenHost& operator=(const GtkScreenHost&) = delete;

  // The overlay the game's view lies in: the view itself when it is a
  // GtkOverlay; a new one in its place when it is a window's child; none for
  // a view anywhere else (the game then gives an overlay).
  static GtkOverlay* overlayFor(GtkWidget* gameView);

  // The game's view as a screen the SDK presents on; its snapshot is the window's.
  [[nodiscard]] platform::ScreenRef gameScreen() const;
  // The SDK's loop, which times the animations and tells of turns, and its log.
  void attach(platform::RunLoop& loop, std::function<void(const std::string& line)> log);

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
  [[nodiscard]] platform::InterfaceOrientation interfaceOrientation() const override;
  [[nodiscard]] platform::DeviceOrientation deviceOrientation() const override;
  platform::ObserverId addOrientationObserver(std::function<void()> changed) override;
  void removeOrientationObserver(platform::ObserverId id) override;
  [[nodiscard]] platform::Insets safeAreaInsets() const override { return {}; }

  // Told whether any screen or alert is up, each time that changes (on the
  // loop, after the change): a window of the screens' own shows only then.
  void setShowingObserver(std::function<void(bool showing)> observer);

  [[nodiscard]] platform::Size windowSize() const;
  [[nodiscard]] std::size_t openAlerts() const { return alerts_.size(); }

 private:
  struct OpenAlert {
    platform::AlertId id;
    GtkWidget* widget;
    std::vector<std::string> buttons;
    platform::AlertPressHandler onPress;
  };

  const views::DefinitionSet* definitions(const std::string& definitionSet);
  void windowResized(int width, int height);
  void pressAlert(platform::AlertId id, std::size_t index);
  static void removeAlertWidget(GtkWidget* widget);
  void addScreenWidget(const std::shared_ptr<GtkScreen>& screen, bool animated);
  void removeScreenWidget(const std::shared_ptr<GtkScreen>& screen, bool animated);
  // The window has gone: nothing is drawn any more, and nothing holds a controller.
  void windowClosed();
  void addLayer(GtkWidget* layer, bool belowAlerts);
  // Tells the showing observer, from the loop, when showing anything changed.
  void showingMayHaveChanged();

  std::shared_ptr<ScreenContext> context_;
  GtkOverlay* overlay_;
  GtkWidget* sizeWatch_ = nullptr;
  platform::Size windowSize_;
  platform::InterfaceOrientation orientation_ = platform::InterfaceOrientation::portrait;
  std::shared_ptr<GtkScreen> game_;
  std::map<std::string, views::DefinitionSet> definitionSets_;
  GtkCssProvider* theme_ = nullptr;
  std::map<platform::ObserverId, std::function<void()>> orientationObservers_;
  platform::ObserverId lastObserverId_ = 0;
  views::PresentationChain<GtkScreen> chain_;
  std::vector<OpenAlert> alerts_;
  platform::AlertId lastAlertId_ = 0;
  std::function<void(bool showing)> showingObserver_;
  bool showing_ = false;
  // Told whether this host is still there, for work the loop runs later.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvex::gtk
