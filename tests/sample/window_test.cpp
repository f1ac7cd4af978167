// The windowed sample in a virtual display: the panel drawn by Dear ImGui in
// the game's GL view, and a tap on it, given to the view's gesture as GTK
// would give it, that brings up an SDK screen over the game.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <vector>

#include "local_servers.h"
#include "scratch_files.h"
#include "scripts/SampleScenes.h"
#include "tolvex/gtk/gtk_driver.h"
#include "tolvex/gtk/gtk_snapshot.h"
#include "tolvex/tolvex_host.h"
#include "window/WindowedGame.h"

namespace {

using sample::engine::Point;

struct Pixel {
  int red = 0;
  int green = 0;
  int blue = 0;
  [[nodiscard]] bool near(const Pixel& other) const {
    return std::abs(red - other.red) <= 10 && std::abs(green - other.green) <= 10 && std::abs(blue - other.blue) <= 10;
  }
};
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}

// The window's content as it is drawn now, its pixels by position.
class Shot {
 public:
  explicit Shot(GtkWidget* widget) {
    const std::vector<std::uint8_t> png = tolvex::gtk::snapshotPNG(widget);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (!png.empty() && gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      pixbuf_ = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  ~Shot() {
    if (pixbuf_) g_object_unref(pixbuf_);
  }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  [[nodiscard]] bool taken() const { return pixbuf_ != nullptr; }
  [[nodiscard]] Pixel at(double x, double y) const {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf_);
    const guint8* row = gdk_pixbuf_read_pixels(pixbuf_) + static_cast<int>(y) * gdk_pixbuf_get_rowstride(pixbuf_);
    const guint8* pixel = row + static_cast<int>(x) * channels;
    return {pixel[0], pixel[1], pixel[2]};
  }

 private:
  GdkPixbuf* pixbuf_ = nullptr;
};

class GtkSampleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check()) << "no display: this test runs in a virtual one (scripts/test.sh)";
    const nlohmann::json settings = {{"alphaBaseURL", tolvex::testing::kNowhere},
                                     {"serviceBaseURL", tolvex::testing::kNowhere},
                                     {"reachabilityHost", "127.0.0.1"},
                                     {"resourcesDir", TOLVEX_RESOURCES_DIR},
                                     {"dataDir", (directory.path() / "data").string()}};
    const auto path = directory.path() / "settings.json";
    tolvex::testing::writeFile(path, settings.dump());
    game.emplace(sample::window::WindowedGame::Options{{1080, 1920}, TOLVEX_SAMPLE_RESOURCES, TOLVEX_SAMPLE_FONT});
    ASSERT_EQ(game->start(path.string()), TOLVEX_HOST_STARTED);
  }
  void TearDown() override { game.reset(); }

  sample::window::GameWindow& window() { return game->window(); }
  // The content under the window's title: the overlay with the game's view and the SDK's screens.
  GtkWidget* content() { return gtk_window_get_child(GTK_WINDOW(window().window())); }
  // A point of the panel in the view's pixels.
  std::pair<double, double> pixelOf(Point point) {
    const double scale = window().renderer().pixelsPerPoint();
    return {point.x * scale, point.y * scale};
  }
  // Past the logo, with the main scene's panel drawn.
  bool waitForThePanel() {
    const bool entered = tolvex::gtk::pumpUntil(
        [this] { return game->engine()->currentSceneName() == sample::kMainSceneName; }, 15);
    const std::uint64_t rendered = window().renderedFrames();
    return entered && tolvex::gtk::pumpUntil([&] { return window().renderedFrames() > rendered + 2; }, 5);
  }
  // A press and a release at the panel's point, as the view's click gesture reports them.
  void tapAt(Point point) {
    const auto [x, y] = pixelOf(point);
    g_signal_emit_by_name(window().pointerGesture(), "pressed", 1, x, y);
    tolvex::gtk::pumpFor(0.2);
    g_signal_emit_by_name(window().pointerGesture(), "released", 1, x, y);
  }

  tolvex::testing::TempDir directory{"tolvex-sample-window"};
  std::optional<sample::window::WindowedGame> game;
};

TEST_F(GtkSampleWindow, ThePanelIsDrawnInTheGameView) {
  ASSERT_TRUE(waitForThePanel());
  ASSERT_TRUE(window().drawing()) << window().glError();
  const Shot shot(content());
  ASSERT_TRUE(shot.taken());
  // The mode buttons are black, the backdrop shows where the panel has nothing.
  const auto [buttonX, buttonY] = pixelOf({30, 110});
  EXPECT_TRUE(shot.at(buttonX, buttonY).near({0, 0, 0})) << shot.at(buttonX, buttonY);
  const auto [emptyX, emptyY] = pixelOf({540, 400});
  EXPECT_TRUE(shot.at(emptyX, emptyY).near({23, 41, 71})) << shot.at(emptyX, emptyY);
}

TEST_F(GtkSampleWindow, ATapOnAPanelButtonBringsUpItsScreenOverTheGame) {
  ASSERT_TRUE(waitForThePanel());
  // "Log Viewer", the box button at the bottom left.
  tapAt({170, 1920 - 45});
  EXPECT_TRUE(tolvex::gtk::pumpUntil(
      [this] { return tolvex::gtk::isShown(tolvex::gtk::findWidget(window().window(), "tvx-LogViewer")); }, 5));
  EXPECT_TRUE(game->engine()->console().contains("Log Viewer"));
}

TEST_F(GtkSampleWindow, KeysMoveToAButtonAndSpaceTapsIt) {
  ASSERT_TRUE(waitForThePanel());
  // A quick press and release, as a key controller reports them.
  const auto key = [this](guint keyval) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(window().keyController(), "key-pressed", keyval, 0U, static_cast<GdkModifierType>(0),
                          &handled);
    EXPECT_TRUE(handled) << keyval;
    g_signal_emit_by_name(window().keyController(), "key-released", keyval, 0U, static_cast<GdkModifierType>(0));
    tolvex::gtk::pumpFor(0.3);
  };
  // The first press shows where the keys are, the second moves on to BETA.
  key(GDK_KEY_Right);
  key(GDK_KEY_Right);
  key(GDK_KEY_space);
  EXPECT_TRUE(tolvex::gtk::pumpUntil([this] { return game->engine()->console().contains("BETA"); }, 3));
}

TEST_F(GtkSampleWindow, APressThatIsReleasedOffTheButtonTapsNothing) {
  ASSERT_TRUE(waitForThePanel());
  const auto [x, y] = pixelOf({170, 1920 - 45});
  g_signal_emit_by_name(window().pointerGesture(), "pressed", 1, x, y);
  tolvex::gtk::pumpFor(0.2);
  const auto [awayX, awayY] = pixelOf({540, 400});
  g_signal_emit_by_name(window().pointerGesture(), "released", 1, awayX, awayY);
  tolvex::gtk::pumpFor(1);
  EXPECT_EQ(tolvex::gtk::findWidget(window().window(), "tvx-LogViewer"), nullptr);
  EXPECT_FALSE(game->engine()->console().contains("Log Viewer"));
}

TEST_F(GtkSampleWindow, ClosingTheWindowEndsTheGame) {
  ASSERT_TRUE(waitForThePanel());
  g_idle_add_once([](gpointer window) { gtk_window_close(GTK_WINDOW(window)); }, window().window());
  window().run();
  EXPECT_FALSE(gtk_widget_get_visible(window().window()));
  // The game and its window go after the person closed it.
  game.reset();
}

}  // namespace
