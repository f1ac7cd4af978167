#include "window_screen_provider.h"

#include <gdk/x11/gdkx.h>

#include <fmt/format.h>

namespace tolvex::gtk {
namespace {

// The size the window takes with no game window to match.
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 600;

struct GameGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the game's X window is on the screen; none when it is not there.
std::optional<GameGeometry> gameGeometry(Display* display, Window game) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, game, &attributes) == 0) return std::nullopt;
  GameGeometry geometry;
  Window child = 0;
  if (XTranslateCoordinates(display, game, attributes.root, 0, 0, &geometry.x, &geometry.y, &child) == 0) {
    return std::nullopt;
  }
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  return geometry;
}

// A bad window id from the game is its mistake, not a reason to end the process.
int ignoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

}  // namespace

WindowScreenProvider::WindowScreenProvider() = default;

WindowScreenProvider::~WindowScreenProvider() {
  if (window_) gtk_window_destroy(GTK_WINDOW(window_));
}

std::unique_ptr<platform::ScreenHost> WindowScreenProvider::makeScreenHost(const TolvexSettings& settings) {
  window_ = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window_), settings.appId.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), kDefaultWidth, kDefaultHeight);
  gtk_widget_set_name(window_, "tvx-screens-window");
  // Screens close through their own controls; the window stays for the next one.
  g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  GtkWidget* overlay = gtk_overlay_new();
  // Stands where a GTK game's view would: the screens lie over it.
  GtkWidget* standIn = gtk_drawing_area_new();
  gtk_widget_set_hexpand(standIn, TRUE);
  gtk_widget_set_vexpand(standIn, TRUE);
  gtk_overlay_set_child(GTK_OVERLAY(overlay), standIn);
  gtk_window_set_child(GTK_WINDOW(window_), overlay);
  auto host = std::make_unique<GtkScreenHost>(settings.resourcesDir, GTK_OVERLAY(overlay));
  host_ = host.get();
  host_->setShowingObserver([this](bool showing) { show(showing); });
  return host;
}

void WindowScreenProvider::attach(platform::RunLoop& loop, std::function<void(const std::string& line)> log) {
  log_ = log;
  if (host_) host_->attach(loop, std::move(log));
}

bool WindowScreenProvider::setGameWindow(const std::string& kind, std::uint64_t handle) {
  if (kind != "x11" || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) return false;
  gameWindow_ = handle;
  if (window_) gtk_window_set_decorated(GTK_WINDOW(window_), handle == 0);
  return true;
}

void WindowScreenProvider::show(bool showing) {
  if (!window_) return;
  if (!showing) {
    gtk_widget_set_visible(window_, FALSE);
    return;
  }
  if (gameWindow_ != 0) {
    GdkDisplay* display = gdk_display_get_default();
    if (const auto game = gameGeometry(gdk_x11_display_get_xdisplay(display), gameWindow_); game && game->width > 0) {
      gtk_window_set_default_size(GTK_WINDOW(window_), game->width, game->height);
    }
  }
  gtk_window_present(GTK_WINDOW(window_));
  placeOverGame();
}

void WindowScreenProvider::placeOverGame() {
  if (gameWindow_ == 0) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const Window own = gdk_x11_surface_get_xid(surface);
  const auto previous = XSetErrorHandler(ignoreXError);
  const auto game = gameGeometry(display, gameWindow_);
  if (game) {
    XSetTransientForHint(display, own, gameWindow_);
    XMoveResizeWindow(display, own, game->x, game->y, static_cast<unsigned>(game->width),
                      static_cast<unsigned>(game->height));
    XRaiseWindow(display, own);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!game && log_) log_(fmt::format("[TolvexGtk] the game's window {:#x} is not there; the screens' window stays where it is", gameWindow_));
}

}  // namespace tolvex::gtk

// libtolvex loads this library when a desktop game has no GTK view of its own
// and asks it for screens in a window of their own; none without a display.
extern "C" __attribute__((visibility("default"))) TolvexScreenProvider* tolvex_gtk_window_provider() {
  if (!gtk_init_check()) return nullptr;
  return new tolvex::gtk::WindowScreenProvider();
}
