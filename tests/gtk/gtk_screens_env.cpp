/*
 * Runs the SDK's GTK screens against a scripted local service and reads the result back as pixels.
 * SetUp builds the surroundings in a fixed order: environment variables, GTK, the server, an
 * edited copy of the resources, a presented window, then the host and the SDK. A test sets the
 * banner list, calls the SDK and pumps the main loop until a widget or a delegate count changes.
 * Screenshots go through a PNG file into Picture, whose pixels are compared with a tolerance. The
 * banner text is shared with the server's handler, so both sides take the mutex.
 */
#include "gtk_screens_env.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <fstream>
#include <ostream>

#include <fmt/format.h>

#include "child_process.h"
#include "tolvex/TolvexGtk.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexSDKDelegate.h"
#include "tolvex/gtk/gtk_driver.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace tolvex::gtktest {
namespace {

// Paints the colour that kGameColor names, scaled from 0..255 to cairo's 0..1. The two must change
// together, or checks that the game shows through fail.
void drawGame(GtkDrawingArea* /*area*/, cairo_t* cr, int /*width*/, int /*height*/, gpointer /*data*/) {
  cairo_set_source_rgb(cr, 32 / 255.0, 64 / 255.0, 96 / 255.0);
  cairo_paint(cr);
}

// A connection kept open would hold the server at its end for its keep-alive time.
const std::vector<std::pair<std::string, std::string>> kClose{{"Connection", "close"}};

// The doubled braces are fmt's escape for literal CSS braces; the single pair takes the colour.
// The full height makes the background fill a web view of whatever size.
std::string page(const std::string& color) {
  return fmt::format(
      "<!DOCTYPE html><html><head><style>html, body {{ margin: 0; height: 100%; background: {}; }}</style></head>"
      "<body><a id=\"offer\" href=\"showwebview:https://Example.test/Offer\">offer</a></body></html>",
      color);
}

}  // namespace

void allowWebKitWithoutSandbox() {
  // Stays empty when bwrap cannot be started, which counts below like a failed probe.
  std::optional<int> status;
  try {
    auto probe = testing::ChildProcess::spawn({"bwrap", "--ro-bind", "/", "/", "--unshare-user", "true"}, -1, -1);
    status = probe.waitFor(std::chrono::seconds(10));
  } catch (const std::system_error&) {
  }
  // The order matters: the status must exist before it is read, and an exit code means something
  // only for a process that exited rather than died by a signal.
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  }
}

BannerSpec bannerOf(std::string id, std::string type, std::string location, std::string accessUrl) {
  BannerSpec banner;
  banner.id = std::move(id);
  banner.type = std::move(type);
  banner.location = std::move(location);
  banner.accessUrl = std::move(accessUrl);
  return banner;
}

graphene_rect_t boundsIn(GtkWidget* window, GtkWidget* widget) {
  graphene_rect_t bounds;
  // The -1 origin keeps a missing widget from passing for one at rest on the top edge, where tests
  // wait for y == 0.
  if (!widget || !gtk_widget_compute_bounds(widget, window, &bounds)) return GRAPHENE_RECT_INIT(-1, -1, 0, 0);
  return bounds;
}

// Each channel must be within the tolerance by itself. With 8, {250, 130, 8} is near {255, 136, 0}
// (off by 5, 6 and 8), but a blue of 9 is not.
bool Pixel::near(const Pixel& other, int tolerance) const {
  return std::abs(red - other.red) <= tolerance && std::abs(green - other.green) <= tolerance &&
         std::abs(blue - other.blue) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, const Pixel& pixel) {
  return out << "rgb(" << pixel.red << ", " << pixel.green << ", " << pixel.blue << ")";
}

Picture Picture::decode(const std::vector<std::uint8_t>& png) {
  Picture picture;
  GBytes* bytes = g_bytes_new(png.data(), png.size());
  GdkTexture* texture = gdk_texture_new_from_bytes(bytes, nullptr);
  g_bytes_unref(bytes);
  // Bytes that don't decode give a 0x0 picture, for which at() answers {-1, -1, -1} at every
  // point.
  if (!texture) return picture;
  picture.width_ = gdk_texture_get_width(texture);
  picture.height_ = gdk_texture_get_height(texture);
  // The buffer must have its full size before the download writes into it: 800x600 takes 1,920,000
  // bytes, rows packed without padding, as at() assumes.
  picture.rgba_.resize(static_cast<std::size_t>(picture.width_) * picture.height_ * 4);
  // Downloaded as premultiplied B, G, R, A words: opaque pixels read as they are.
  gdk_texture_download(texture, picture.rgba_.data(), static_cast<gsize>(picture.width_) * 4);
  g_object_unref(texture);
  return picture;
}

Picture Picture::read(const std::filesystem::path& path) {
  const std::string bytes = testing::readFile(path);
  return decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Pixel Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
  // Rows lie one after another, four bytes a pixel: in an 800 wide picture (200, 50) starts at (50
  // * 800 + 200) * 4 = 160800.
  const std::size_t offset = (static_cast<std::size_t>(y) * width_ + x) * 4;
  // GDK_MEMORY_DEFAULT is B8G8R8A8 premultiplied on little-endian machines.
  return {rgba_[offset + 2], rgba_[offset + 1], rgba_[offset]};
}

void GtkScreensTest::SetUp() {
  // A skip here leaves window and service null, and TearDown still runs, so it has to cope with
  // both.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh does)";
  allowWebKitWithoutSandbox();
  // GDK reads the scale when it opens the display, so it must be set before gtk_init_check.
  if (displayScale != 1) ::setenv("GDK_SCALE", std::to_string(displayScale).c_str(), 1);
  ASSERT_TRUE(gtk_init_check());
  folder = std::make_unique<testing::TempDir>("tolvex-gtk");
  service = std::make_unique<testing::ScriptedServer>([this](const testing::ReceivedRequest& request) {
    if (request.path == "/Promotion/Info.aspx") {
      const std::lock_guard lock(mutex_);
      return testing::ScriptedServer::Answer{200, bannerAnswer_, "application/json", kClose};
    }
    if (request.path == "/v1/login.aspx") {
      return testing::ScriptedServer::Answer{200, R"({"code": 200, "userkey": "UGTK0001", "linktoken": "token"})",
                                             "application/json", kClose};
    }
    if (request.path == "/Service/CSCenter/menu.aspx") {
      return testing::ScriptedServer::Answer{200, page("#ff8800"), "text/html", kClose};
    }
    if (request.path.starts_with("/missing")) {
      return testing::ScriptedServer::Answer{404, "no such page", "text/plain", kClose};
    }
    if (request.path.starts_with("/pages/")) {
      // "/pages/" is 7 characters long, so "/pages/ff8800/7.html" gives "ff8800". The # is put
      // back here because in a URL it would begin a fragment.
      const std::string color = "#" + request.path.substr(7, 6);
      return testing::ScriptedServer::Answer{200, page(color), "text/html", kClose};
    }
    // Whatever matched nothing above, the /ip address set below included, gets a plain success.
    return testing::ScriptedServer::Answer{200, R"({"code": 200})", "application/json", kClose};
  });

  nlohmann::json views = nlohmann::json::parse(testing::readFile(std::filesystem::path(TOLVEX_RESOURCES_DIR) / "Views.json"));
  editDefinitions(views);
  const std::filesystem::path resources = folder->path() / "resources";
  // The copy comes before the write: it creates the folder, and without an overwrite option it
  // would fail on a Views.json already there. The shipped definitions stay unchanged.
  std::filesystem::copy(TOLVEX_RESOURCES_DIR, resources, std::filesystem::copy_options::recursive);
  testing::writeFile(resources / "Views.json", views.dump(2));

  window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), windowWidth, windowHeight);
  game = gtk_drawing_area_new();
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(game), drawGame, nullptr, nullptr);
  gtk_window_set_child(GTK_WINDOW(window), game);
  gtk_window_present(GTK_WINDOW(window));

  TolvexSettings settings;
  settings.alphaBaseURL = settings.serviceBaseURL = service->baseURL();
  settings.externalIpURL = service->baseURL() + "/ip";
  settings.pushChannelURL = testing::kNowhere;
  settings.resourcesDir = resources.string();
  settings.dataDir = (folder->path() / "data").string();
  settings.storeCatalog = TOLVEX_SAMPLE_CATALOG;
  settings.storeReceiptKey = "gtk";
  ASSERT_EQ(TolvexGtk::start(settings, game), TolvexHost::started);
  auto delegate = std::make_shared<TolvexSDKDelegate>();
  // The callbacks hold the fixture by plain pointer and only record; showBanners and signIn watch
  // these records for growth.
  delegate->didFinishedBanner = [this](const std::string& name) { finishedBanners.push_back(name); };
  delegate->didFinishedLogin = [this] { ++finishedLogins; };
  TolvexSDK::initSDK("10001", kServiceModeBeta, TolvexHost::rootScreen(), delegate);
  // Tests check fixed window points, so the game must have reached the requested size first. A
  // display too small for the window fails here, with the size it got.
  ASSERT_TRUE(gtk::pumpUntil(
      [this] { return gtk_widget_get_width(game) == windowWidth && gtk_widget_get_height(game) == windowHeight; }, 10))
      << "a window of " << windowWidth << "x" << windowHeight << " is " << gtk_widget_get_width(game) << "x"
      << gtk_widget_get_height(game) << " in this display";
}

void GtkScreensTest::TearDown() {
  // Null after a skipped SetUp, or when a test has destroyed the window itself and cleared the
  // pointer.
  if (window) gtk_window_destroy(GTK_WINDOW(window));
  // WebKit's network process keeps connections it opened ahead of need,
  // which the server would wait out for its read time-out on its way down;
  // the process ends with the test and takes the server with it.
  static_cast<void>(service.release());
}

void GtkScreensTest::answerBanners(const std::vector<BannerSpec>& banners) {
  nlohmann::json list = nlohmann::json::array();
  for (const BannerSpec& banner : banners) {
    // A given address wins; otherwise "#ff8800" and id "7" become /pages/ff8800/7.html on the test
    // server, which the handler turns back into the colour.
    const std::string url = !banner.accessUrl.empty()
                                ? banner.accessUrl
                                : fmt::format("{}/pages/{}/{}.html", service->baseURL(), banner.pageColor.substr(1), banner.id);
    list.push_back({{"cPMIdx", banner.id}, {"cType", banner.type}, {"cDirection", banner.direction},
                    {"cLocation", banner.location}, {"cShowSec", banner.showSec}, {"cOneday", "1"},
                    {"cAccessUrl", url}, {"cLinkType", ""}, {"cLinkUrl", ""}});
  }
  const std::lock_guard lock(mutex_);
  bannerAnswer_ = list.dump();
}

bool GtkScreensTest::showBanners(const std::string& code) {
  // Counted before the call, so the end of an earlier sequence does not pass for this one. True
  // can also mean that the list ended with no banner up, so tests go on to wait for the container
  // they expect.
  const std::size_t finished = finishedBanners.size();
  TolvexSDK::ShowBanner(code);
  return gtk::pumpUntil([&] { return shown("tvx-BannerView") || finishedBanners.size() > finished; }, 10);
}

GtkWidget* GtkScreensTest::widget(const std::string& name) const { return gtk::findWidget(window, name); }

bool GtkScreensTest::shown(const std::string& name) const { return gtk::isShown(widget(name)); }

bool GtkScreensTest::signIn() {
  const int before = finishedLogins;
  TolvexSDK::Login(kPlatformGuest);
  return gtk::pumpUntil([&] { return finishedLogins > before; }, 10);
}

bool GtkScreensTest::waitShown(const std::string& name, double seconds) {
  return gtk::pumpUntil([&] { return shown(name); }, seconds);
}

// Waits for the widget to leave the window's tree; one that is merely hidden still counts as
// there.
bool GtkScreensTest::waitGone(const std::string& name, double seconds) {
  return gtk::pumpUntil([&] { return widget(name) == nullptr; }, seconds);
}

Picture GtkScreensTest::screenshot() {
  gtk::pumpFor(0.1);  // the last frame drawn
  // The game's own screen, whose picture is the whole window, whatever screen is the SDK's root meanwhile.
  const std::string path = TolvexUtil::saveScreenshot(TolvexHost::rootScreen());
  EXPECT_EQ(std::filesystem::path(path).filename(), "TolvexAttachImage.png");
  return Picture::read(path);
}

Picture GtkScreensTest::screenshotShowing(const std::function<bool(const Picture&)>& shows) {
  Picture shot = screenshot();
  // The last frames of a move, and a page's first paint, come when they come.
  gtk::pumpUntil(
      [&] {
        // A failed check takes a new shot, which pumps the loop for another 0.1 s. After a
        // time-out the shot returned may not have been checked, so callers test it again.
        if (shows(shot)) return true;
        shot = screenshot();
        return false;
      },
      10);
  return shot;
}

// Searches the whole log text, so a line written before the step under test matches too.
bool GtkScreensTest::logHas(const std::string& text) const {
  return TolvexLog::sharedManager().logText().find(text) != std::string::npos;
}

}  // namespace tolvex::gtktest
