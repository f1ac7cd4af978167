#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_servers.h"
#include "scratch_files.h"

namespace tolvex::gtktest {

// A colour as a snapshot has it, 0..255 a channel.
struct Pixel {
  int red = 0;
  int green = 0;
  int blue = 0;
  [[nodiscard]] bool near(const Pixel& other, int tolerance = 8) const;
};
std::ostream& operator<<(std::ostream& out, const Pixel& pixel);

// Where a widget lies in the window; none (-1, -1, 0, 0) when it is not in it.
graphene_rect_t boundsIn(GtkWidget* window, GtkWidget* widget);

// A PNG image as its pixels.
class Picture {
 public:
  static Picture read(const std::filesystem::path& path);
  static Picture decode(const std::vector<std::uint8_t>& png);
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] Pixel at(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgba_;
};

// WebKit's sandbox needs user namespaces; a container without the privilege
// gets the pages without it, in tests only.
void allowWebKitWithoutSandbox();

// One banner element of a list answer, every member a text; its page is
// the test server's, of the given background colour, unless it is given.
struct BannerSpec {
  std::string id;
  std::string type = "1";
  std::string direction = "H";
  std::string location = "T";
  std::string showSec = "0";
  std::string pageColor = "#ff8800";
  std::string accessUrl;
};
BannerSpec bannerOf(std::string id, std::string type = "1", std::string location = "T", std::string accessUrl = {});

// A game window with the SDK started on the GTK screens (libtolvex-gtk, the
// real desktop host), in a virtual display: a solid game view under the
// overlay, a service whose banner list a test sets, which signs anyone in
// (with an account key of its own) and whose support menu is a page of
// kPageColor (any path under /missing answers 404), the sample's store
// catalog, a data folder of its own. Each
// test runs in a process of its own, so each starts one host.
class GtkScreensTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;
  static inline const Pixel kGameColor{32, 64, 96};
  static inline const Pixel kPageColor{255, 136, 0};

  void SetUp() override;
  void TearDown() override;
  // The window SetUp opens, in points, and the display's pixels to the point
  // (GDK_SCALE): set them before SetUp.
  int windowWidth = kWidth;
  int windowHeight = kHeight;
  int displayScale = 1;
  // Definitions to start with instead of the shipped ones (before SetUp's start).
  virtual void editDefinitions(nlohmann::json& /*views*/) {}

  // Signs in as a guest, which the service lets anyone do; the store takes
  // no payment before.
  bool signIn();
  void answerBanners(const std::vector<BannerSpec>& banners);
  // ShowBanner and wait until a banner screen is up (or the list ended).
  bool showBanners(const std::string& code);

  [[nodiscard]] GtkWidget* widget(const std::string& name) const;
  [[nodiscard]] bool shown(const std::string& name) const;
  bool waitShown(const std::string& name, double seconds = 10);
  bool waitGone(const std::string& name, double seconds = 10);
  // The window as the SDK saves it (TolvexUtil::saveScreenshot of the game's own screen).
  Picture screenshot();
  // The screenshot once it shows what it should, or after ten seconds as it is then.
  Picture screenshotShowing(const std::function<bool(const Picture&)>& shows);
  [[nodiscard]] bool logHas(const std::string& text) const;

  GtkWidget* window = nullptr;
  GtkWidget* game = nullptr;
  std::unique_ptr<testing::ScriptedServer> service;
  std::unique_ptr<testing::TempDir> folder;
  std::vector<std::string> finishedBanners;
  int finishedLogins = 0;

 private:
  mutable std::mutex mutex_;
  std::string bannerAnswer_ = "[]";
};

}  // namespace tolvex::gtktest
