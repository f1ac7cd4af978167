// tolvex-gallery: a game window with the SDK started on GTK screens, which
// presents every screen in turn with sample data from tolvex-sandbox and
// saves a screenshot of the window for each one, in the display's pixels
// (GDK_SCALE=2: twice the window's size). Usage:
//   tolvex-gallery SETTINGS_FILE OUTPUT_FOLDER [--size WIDTHxHEIGHT] [--keep-open]
// The window is 960x600 points unless a size is given.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tolvex/gtk/gtk_driver.h"
#include "tolvex/gtk/gtk_snapshot.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_gtk.h"

namespace fs = std::filesystem;
using tolvex::gtk::click;
using tolvex::gtk::findWidget;
using tolvex::gtk::isShown;
using tolvex::gtk::pumpFor;
using tolvex::gtk::pumpUntil;

namespace {

// The game's own scene under the SDK's screens.
void drawGame(GtkDrawingArea* /*area*/, cairo_t* cr, int width, int height, gpointer /*data*/) {
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.10, 0.16, 0.32);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.30, 0.18, 0.38);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  cairo_set_source_rgb(cr, 0.16, 0.42, 0.28);
  cairo_rectangle(cr, 0, height * 0.78, width, height * 0.22);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 40);
  cairo_move_to(cr, 40, height * 0.5);
  cairo_show_text(cr, "Your game");
}

// The SDK's messages to the game, by method name.
std::vector<std::string> messages;

long countOf(const char* method) { return std::count(messages.begin(), messages.end(), method); }

struct Gallery {
  GtkWidget* window = nullptr;
  fs::path output;
  std::vector<std::string> saved;

  void shoot(const std::string& name) {
    pumpFor(0.4);  // the last frames of a move, and the page drawn
    const auto png = tolvex::gtk::snapshotPNG(gtk_window_get_child(GTK_WINDOW(window)));
    const fs::path path = output / (name + ".png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    saved.push_back(path.string());
    std::printf("%s\n", path.c_str());
  }
  bool shown(const std::string& name) const { return isShown(findWidget(window, name)); }
  bool waitShown(const std::string& name, double seconds) const {
    return pumpUntil([&] { return shown(name); }, seconds);
  }
  // Follows the first link of the page in that web view whose address starts so.
  void followLink(const std::string& webView, const std::string& scheme) {
    GtkWidget* page = findWidget(window, webView);
    if (!page) return;
    const std::string script = "document.querySelector('a[href^=\"" + scheme + "\"]').click()";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(page), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    pumpFor(0.5);
  }
  bool press(const std::string& name) {
    const bool pressed = click(window, name);
    pumpFor(0.5);
    return pressed;
  }
};

constexpr std::array<const char*, 4> kBannerContainers{"viewSlideTop", "viewSlideBottom", "viewBigBasic",
                                                       "viewBigFull"};
constexpr std::array<const char*, 4> kBannerCloseButtons{"buttonCloseSlideTop", "buttonCloseSlideBottom",
                                                         "buttonCloseBasic", "buttonCloseFull"};

// Each banner of a placement as it is revealed, closed by its close button.
void shootBanners(Gallery& gallery, const std::string& shotName, const std::string& button) {
  const long finished = countOf("didFinishedBanner");
  gallery.press("tvx-BannerTestView-" + button);
  for (int shown = 1; shown <= 4; ++shown) {
    int layout = -1;
    // Until a banner is revealed, or the placement's sequence has ended.
    pumpUntil(
        [&] {
          for (std::size_t i = 0; i < kBannerContainers.size(); ++i) {
            if (gallery.shown(std::string("tvx-BannerView-") + kBannerContainers[i])) layout = static_cast<int>(i);
          }
          return layout >= 0 || countOf("didFinishedBanner") > finished;
        },
        12);
    if (layout < 0) return;
    pumpFor(0.6);  // the slide comes to rest
    gallery.shoot(shotName + "-" + std::to_string(shown));
    gallery.press(std::string("tvx-BannerView-") + kBannerCloseButtons[static_cast<std::size_t>(layout)]);
    pumpUntil([&] { return !gallery.shown(std::string("tvx-BannerView-") + kBannerContainers[static_cast<std::size_t>(layout)]); }, 3);
  }
}

// A screen shown by `show` (an entry point, or a press on the screen under
// it), shot once it is up and its page, when it has one, is drawn.
bool shootScreen(Gallery& gallery, const std::string& shot, const std::string& identifier,
                 const std::function<void()>& show) {
  show();
  if (!gallery.waitShown("tvx-" + identifier, 4)) {
    std::fprintf(stderr, "tolvex-gallery: %s did not appear\n", identifier.c_str());
    return false;
  }
  pumpFor(1.0);
  gallery.shoot(shot);
  return true;
}

// Closes a screen by the buttons given (of both orientations' sets, where it
// has two), or waits for it to close itself.
void closeScreen(Gallery& gallery, const std::string& identifier, const std::vector<const char*>& closers) {
  const std::string root = "tvx-" + identifier;
  for (const char* closer : closers) gallery.press(root + "-" + closer);
  pumpUntil([&] { return !findWidget(gallery.window, root); }, 5);
}

}  // namespace

// "WIDTHxHEIGHT" in points, each at least 1.
bool parseSize(const std::string& text, int& width, int& height) {
  char extra = 0;
  return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &extra) == 2 && width > 0 && height > 0;
}

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: tolvex-gallery SETTINGS_FILE OUTPUT_FOLDER [--size WIDTHxHEIGHT] [--keep-open]\n";
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int width = 960;
  int height = 600;
  bool keepOpen = false;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--keep-open") {
      keepOpen = true;
    } else if (option != "--size" || i + 1 == argc || !parseSize(argv[++i], width, height)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  gtk_init();
  Gallery gallery;
  gallery.output = argv[2];
  fs::create_directories(gallery.output);
  gallery.window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(gallery.window), "Tolvex SDK screens");
  gtk_window_set_default_size(GTK_WINDOW(gallery.window), width, height);
  GtkWidget* game = gtk_drawing_area_new();
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(game), drawGame, nullptr, nullptr);
  gtk_window_set_child(GTK_WINDOW(gallery.window), game);
  gtk_window_present(GTK_WINDOW(gallery.window));

  if (const int result = tolvex_gtk_host_start(argv[1], game); result != TOLVEX_HOST_STARTED) {
    std::fprintf(stderr, "tolvex-gallery: the host did not start (%d)\n", result);
    return 1;
  }
  tolvex_host_set_message_handler(
      [](const char* /*object*/, const char* method, const char* /*text*/, void* /*context*/) {
        messages.emplace_back(method);
      },
      nullptr);
  iosSetGameRootViewController();
  iosInitSDK("10001", 0);
  // Signed in as a guest: the account and store screens show a player's data.
  iosLogin(1000);
  pumpUntil([] { return countOf("didFinishedLogin") > 0; }, 15);

  iosPushLog("The gallery opened the log screen.");
  iosShowLogViewer();
  if (gallery.waitShown("tvx-LogViewer", 3)) {
    gallery.shoot("log-viewer");
    gallery.press("tvx-LogViewer-buttonClose");
  }

  iosShowAlert("Every screen of the SDK, drawn over the game.");
  if (gallery.waitShown("tvx-alert", 3)) {
    gallery.shoot("alert");
    gallery.press("tvx-alert-button-0");
  }

  iosShowBannerTestPopup();
  if (gallery.waitShown("tvx-BannerTestView", 3)) {
    gallery.shoot("banner-test");
    for (const auto& [code, button] : std::array<std::pair<const char*, const char*>, 4>{
             {{"login", "buttonLogin"}, {"main", "buttonMain"}, {"shop", "buttonShop"}, {"ingame", "buttonIngame"}}}) {
      shootBanners(gallery, std::string("banner-") + code, button);
    }
    gallery.press("tvx-BannerTestView-buttonClose");
  }

  // The screens of the other features, as their entry points show them.
  if (shootScreen(gallery, "logo", "LogoView", [] { iosShowLogoPopup(false); })) {
    closeScreen(gallery, "LogoView", {});
  }
  if (shootScreen(gallery, "login", "LoginView", iosShowLoginPopup)) {
    closeScreen(gallery, "LoginView", {"buttonClose"});
  }
  if (shootScreen(gallery, "account-info", "AccountInfo", iosShowAccountInfo)) {
    if (shootScreen(gallery, "account-link", "AccountLink",
                    [&] { gallery.press("tvx-AccountInfo-buttonLink"); })) {
      closeScreen(gallery, "AccountLink", {"buttonClose"});
    }
    closeScreen(gallery, "AccountInfo", {"buttonClose"});
  }
  if (shootScreen(gallery, "store-payment", "StorePayment",
                  [] { iosPurchaseItem("org.tolvex.sample.crystals.100"); })) {
    closeScreen(gallery, "StorePayment", {"buttonCancel"});
  }
  if (shootScreen(gallery, "terms", "AgreementView", iosShowAgreementView)) {
    // The full text of the first item, on the common web page.
    if (shootScreen(gallery, "terms-text", "CommonWebView", [&] {
          gallery.press("tvx-AgreementView-buttonArrow1V");
          gallery.press("tvx-AgreementView-buttonArrow1H");
        })) {
      // Its page's own "close:" link closes it.
      gallery.followLink("tvx-CommonWebView-webviewMain-web", "close:");
      closeScreen(gallery, "CommonWebView", {});
    }
    // Both required items ticked: the agree button is enabled.
    for (const char* check : {"buttonCheck1V", "buttonCheck1H", "buttonCheck2V", "buttonCheck2H"}) {
      gallery.press(std::string("tvx-AgreementView-") + check);
    }
    gallery.shoot("terms-ticked");
    closeScreen(gallery, "AgreementView", {"buttonAgreeAllV", "buttonAgreeAllH"});
  }
  if (shootScreen(gallery, "support", "SupportView", iosShowSupportView)) {
    gallery.followLink("tvx-SupportView-webviewMain-web", "close:");
    closeScreen(gallery, "SupportView", {});
  }

  if (keepOpen) {
    while (g_list_model_get_n_items(gtk_window_get_toplevels()) > 0) g_main_context_iteration(nullptr, TRUE);
  }
  std::printf("%zu screenshots in %s\n", gallery.saved.size(), gallery.output.c_str());
  return gallery.saved.empty() ? 1 : 0;
}
