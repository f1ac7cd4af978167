#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "glib_joined_loop.h"
#include "tolvex/TolvexHost.h"
#include "tolvex/gtk/gtk_screen_host.h"

namespace tolvex::gtk {

// The SDK's screens for a game that is not GTK: drawn by GTK in a window of
// their own, shown above the game's window (transient for it, and placed and
// sized over it, where the windowing system is X11) only while a screen or an
// alert is up. GLib runs from the host's loop, so the game pumps nothing new.
class WindowScreenProvider final : public TolvexScreenProvider {
 public:
  WindowScreenProvider();
  ~WindowScreenProvider() override;
  WindowScreenProvider(const WindowScreenProvider&) = delete;
  WindowScreenProvider& operator=(const WindowScreenProvider&) = delete;

  std::unique_ptr<platform::ScreenHost> makeScreenHost(const TolvexSettings& settings) override;
  ScreenRef rootScreen() override { return host_ ? host_->gameScreen() : nullptr; }
  void attach(platform::RunLoop& loop, std::function<void(const std::string& line)> log) override;
  platform::JoinedLoop* joinedLoop() override { return &glib_; }
  bool setGameWindow(const std::string& kind, std::uint64_t handle) override;

 private:
  void show(bool showing);
  void placeOverGame();

  GlibJoinedLoop glib_;
  GtkWidget* window_ = nullptr;
  GtkScreenHost* host_ = nullptr;
  std::uint64_t gameWindow_ = 0;  // an X window id; 0: none given
  std::function<void(const std::string& line)> log_;
};

}  // namespace tolvex::gtk
