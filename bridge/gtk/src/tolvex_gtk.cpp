// The entry of libtolvex-gtk: the desktop host with the GTK screen host, run
// from GLib's main context.
#include "tolvex/tolvex_gtk.h"

#include <cstdio>
#include <memory>

#include "glib_loop_source.h"
#include "tolvex/TolvexGtk.h"
#include "tolvex/TolvexHost.h"
#include "tolvex/gtk/gtk_screen_host.h"

namespace {

// Hands the host a GtkScreenHost over the given overlay and keeps a plain pointer to it, so that
// rootScreen and attach reach the same object.
class GtkScreenProvider final : public TolvexScreenProvider {
 public:
  explicit GtkScreenProvider(GtkOverlay* overlay) : overlay_(overlay) {}

  std::unique_ptr<tolvex::platform::ScreenHost> makeScreenHost(const TolvexSettings& settings) override {
    auto host = std::make_unique<tolvex::gtk::GtkScreenHost>(settings.resourcesDir, overlay_);
    // Ownership leaves with the return, so host_ is valid only while the caller keeps the screen
    // host alive.
    host_ = host.get();
    return host;
  }
  tolvex::ScreenRef rootScreen() override { return host_ ? host_->gameScreen() : nullptr; }
  void attach(tolvex::platform::RunLoop& loop, std::function<void(const std::string& line)> log) override {
    if (host_) host_->attach(loop, std::move(log));
  }

 private:
  GtkOverlay* overlay_;
  tolvex::gtk::GtkScreenHost* host_ = nullptr;
};

template <typename Start>
int startWithScreens(GtkWidget* gameView, Start start) {
  // Tested before overlayFor, which may put a new overlay in the window: a second start must leave
  // the widget tree alone.
  if (TolvexHost::isStarted()) return TolvexHost::alreadyStarted;
  GtkOverlay* overlay = tolvex::gtk::GtkScreenHost::overlayFor(gameView);
  if (!overlay) {
    std::fprintf(stderr, "tolvex: the game's view is neither a GtkOverlay nor the child of a window\n");
    return TOLVEX_GTK_BAD_VIEW;
  }
  // The provider is set just for the duration of the start call and cleared whatever the result,
  // so a later start without GTK does not pick up this overlay.
  TolvexHost::setScreenProvider(std::make_shared<GtkScreenProvider>(overlay));
  const int result = start();
  TolvexHost::setScreenProvider(nullptr);
  // Any other result gets no loop source, as this call started no host to tick.
  if (result == TolvexHost::started) tolvex::gtk::attachLoopSource();
  return result;
}

}  // namespace

extern "C" int tolvex_gtk_host_start(const char* settings_path, GtkWidget* game_view) {
  return startWithScreens(game_view, [settings_path] { return tolvex_host_start(settings_path, 0); });
}

int TolvexGtk::start(const std::string& settingsPath, GtkWidget* gameView) {
  return startWithScreens(gameView, [&] { return TolvexHost::start(settingsPath, TolvexHost::Kind::desktop); });
}

int TolvexGtk::start(const TolvexSettings& settings, GtkWidget* gameView) {
  return startWithScreens(gameView, [&] { return TolvexHost::start(settings, TolvexHost::Kind::desktop); });
}
