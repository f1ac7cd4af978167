// Every SDK screen drawn by GTK in a phone-sized window and at twice the
// pixels to the point, checked from the widgets' allocations: each button
// inside the window, large enough to touch and clear of the others, each text
// shown whole; and the window's screenshot in the display's pixels.
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "case_name.h"
#include "gtk_screens_env.h"
#include "screen_box.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/gtk/gtk_driver.h"
#include "tolvex/tolvex_bridge.h"
#include "util/TolvexUtil.h"

namespace tolvex::gtktest {
namespace {

using gtk::click;
using gtk::pumpFor;
using gtk::pumpUntil;

constexpr double kSmallestTouch = 32;
// Rounding of allocations to whole points.
constexpr double kSlack = 0.5;

using tolvex::testing::ScreenBox;

ScreenBox boxOf(const graphene_rect_t& rect) { return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height}; }

bool within(GtkWidget* widget, GType type, GtkWidget* root) {
  for (GtkWidget* around = gtk_widget_get_parent(widget); around && around != root; around = gtk_widget_get_parent(around)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(around, type)) return true;
  }
  return false;
}

// The shown widgets of a kind under root.
void collect(GtkWidget* root, GType type, std::vector<GtkWidget*>& found) {
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
    if (!gtk::isShown(child)) continue;
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) found.push_back(child);
    collect(child, type, found);
  }
}

struct FitCase {
  const char* name;
  int width;
  int height;
  int scale;
};

class GtkScreenFit : public GtkScreensTest, public ::testing::WithParamInterface<FitCase> {
 protected:
  void SetUp() override {
    windowWidth = GetParam().width;
    windowHeight = GetParam().height;
    displayScale = GetParam().scale;
    GtkScreensTest::SetUp();
  }

  [[nodiscard]] bool landscape() const { return windowWidth > windowHeight; }
  [[nodiscard]] ScreenBox windowBox() const { return {0, 0, static_cast<double>(windowWidth), static_cast<double>(windowHeight)}; }

  // The part of a widget the window shows: its bounds cut by the window and by every widget it lies in.
  ScreenBox visiblePart(GtkWidget* widget) const {
    ScreenBox part = boxOf(boundsIn(window, widget)).clippedTo(windowBox());
    for (GtkWidget* around = gtk_widget_get_parent(widget); around && around != window; around = gtk_widget_get_parent(around)) {
      part = part.clippedTo(boxOf(boundsIn(window, around)));
    }
    return part;
  }

  // The screen as a player sees it now: what can be touched, and the texts.
  void expectFits(const std::string& identifier, const std::string& endingButton) {
    SCOPED_TRACE(identifier);
    GtkWidget* root = widget("tvx-" + identifier);
    ASSERT_NE(root, nullptr);
    pumpFor(0.3);  // faded in, laid out
    std::vector<GtkWidget*> scrolls;
    collect(root, GTK_TYPE_SCROLLED_WINDOW, scrolls);
    for (GtkWidget* scroll : scrolls) {
      GtkAdjustment* range = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll));
      EXPECT_LE(gtk_adjustment_get_upper(range), gtk_adjustment_get_page_size(range) + kSlack)
          << gtk_widget_get_name(scroll) << " scrolls in a window with room for it";
    }
    std::vector<GtkWidget*> buttons;
    collect(root, GTK_TYPE_BUTTON, buttons);
    ASSERT_FALSE(buttons.empty());
    for (GtkWidget* button : buttons) {
      SCOPED_TRACE(gtk_widget_get_name(button));
      const ScreenBox bounds = boxOf(boundsIn(window, button));
      EXPECT_TRUE(bounds.inside(visiblePart(button), kSlack)) << bounds << " is cut to " << visiblePart(button);
      EXPECT_TRUE(bounds.inside(windowBox(), kSlack)) << bounds;
      EXPECT_GE(bounds.width, kSmallestTouch - kSlack);
      EXPECT_GE(bounds.height, kSmallestTouch - kSlack);
    }
    GtkWidget* ending = widget("tvx-" + identifier + "-" + endingButton);
    ASSERT_TRUE(gtk::isShown(ending)) << endingButton;
    EXPECT_FALSE(within(ending, GTK_TYPE_SCROLLED_WINDOW, root)) << "what ends the screen must not scroll away";

    // Texts: whole, inside what holds them, over nothing else.
    std::vector<GtkWidget*> labels;
    collect(root, GTK_TYPE_LABEL, labels);
    std::vector<GtkWidget*> leaves = buttons;
    for (GtkWidget* label : labels) {
      if (std::string(gtk_label_get_text(GTK_LABEL(label))).empty()) continue;
      SCOPED_TRACE(gtk_label_get_text(GTK_LABEL(label)));
      const ScreenBox bounds = boxOf(boundsIn(window, label));
      EXPECT_TRUE(bounds.inside(visiblePart(label), kSlack)) << bounds << " is cut to " << visiblePart(label);
      int minimum = 0;
      int natural = 0;
      if (gtk_label_get_ellipsize(GTK_LABEL(label)) != PANGO_ELLIPSIZE_NONE) {
        gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
        EXPECT_LE(natural, gtk_widget_get_width(label)) << "cut short";
      } else {
        gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(label), &minimum, &natural, nullptr,
                           nullptr);
        EXPECT_LE(minimum, gtk_widget_get_height(label)) << "wrapped beyond its place";
      }
      if (!within(label, GTK_TYPE_BUTTON, root)) leaves.push_back(label);
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      for (std::size_t j = i + 1; j < leaves.size(); ++j) {
        EXPECT_FALSE(visiblePart(leaves[i]).overlaps(visiblePart(leaves[j]), kSlack))
            << gtk_widget_get_name(leaves[i]) << " " << visiblePart(leaves[i]) << " over " << gtk_widget_get_name(leaves[j])
            << " " << visiblePart(leaves[j]);
      }
    }

    // The screenshot has the display's pixels, and shows the button that ends the screen where it lies.
    const Picture shot = screenshot();
    EXPECT_EQ(shot.width(), windowWidth * displayScale);
    EXPECT_EQ(shot.height(), windowHeight * displayScale);
    const ScreenBox end = boxOf(boundsIn(window, ending));
    const Pixel edge = shot.at(static_cast<int>((end.x + 6) * displayScale),
                               static_cast<int>((end.y + end.height / 2) * displayScale));
    const bool drawn = edge.near(kAccent) || edge.near(kSecondary) || edge.near(kDisabled) || edge.near(kBuy);
    EXPECT_TRUE(drawn) << edge;
    keepScreenshot(identifier + "-" + endingButton);
  }

  // Copies the last screenshot where TOLVEX_GTK_SCREENSHOTS names a folder, for a person to look at.
  void keepScreenshot(const std::string& name) const {
    const char* keepIn = std::getenv("TOLVEX_GTK_SCREENSHOTS");
    if (!keepIn || !*keepIn) return;
    std::filesystem::create_directories(keepIn);
    const std::filesystem::path shot = TolvexUtil::documentsDirectory() / "TolvexAttachImage.png";
    std::filesystem::copy_file(shot, std::filesystem::path(keepIn) / (std::string(GetParam().name) + "-" + name + ".png"),
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The page of the screen's web view fails, so that the screen's own close control shows.
  void failPage(const std::string& identifier) {
    GtkWidget* page = widget("tvx-" + identifier + "-webviewMain-web");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(page)); }, 10));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(page), (service->baseURL() + "/missing/page").c_str());
    ASSERT_TRUE(waitShown("tvx-" + identifier + "-buttonClose"));
  }

  // A screen brought up, looked over and closed by the button that ends it.
  void fitsAndCloses(const std::function<void()>& show, const std::string& identifier, const std::string& closer) {
    show();
    ASSERT_TRUE(waitShown("tvx-" + identifier + "-" + closer));
    expectFits(identifier, closer);
    closeBy(identifier, closer);
  }

  void closeBy(const std::string& identifier, const std::string& button) {
    ASSERT_TRUE(click(window, "tvx-" + identifier + "-" + button));
    ASSERT_TRUE(waitGone("tvx-" + identifier));
  }

  static inline const Pixel kAccent{47, 111, 237};
  static inline const Pixel kSecondary{232, 235, 240};
  static inline const Pixel kDisabled{170, 180, 195};
  static inline const Pixel kBuy{10, 132, 255};
};

TEST_P(GtkScreenFit, EveryScreenFitsTheWindowAndItsScreenshotHasTheDisplaysPixels) {
  fitsAndCloses(TolvexSDK::ShowLoginPopup, "LoginView", "buttonClose");
  iosShowAccountInfo();
  ASSERT_TRUE(waitShown("tvx-AccountInfo-buttonClose"));
  expectFits("AccountInfo", "buttonClose");
  fitsAndCloses([&] { ASSERT_TRUE(click(window, "tvx-AccountInfo-buttonLink")); }, "AccountLink", "buttonClose");
  closeBy("AccountInfo", "buttonClose");
  fitsAndCloses(TolvexSDK::ShowBannerTestPopup, "BannerTestView", "buttonClose");
  fitsAndCloses(iosShowLogViewer, "LogViewer", "buttonClose");
  ASSERT_TRUE(signIn());
  fitsAndCloses([] { iosPurchaseItem("org.tolvex.sample.crystals.100"); }, "StorePayment", "buttonCancel");

  fitsAndCloses(
      [&] {
        iosShowSupportView();
        ASSERT_TRUE(waitShown("tvx-SupportView"));
        failPage("SupportView");
      },
      "SupportView", "buttonClose");

  // The set of the window's shape, and the full text of its first item over it.
  const std::string set = landscape() ? "H" : "V";
  TolvexSDK::ShowAgreementView();
  ASSERT_TRUE(waitShown("tvx-AgreementView-buttonAgreeAll" + set));
  EXPECT_FALSE(shown(std::string("tvx-AgreementView-viewPanel") + (landscape() ? "V" : "H")));
  expectFits("AgreementView", "buttonAgreeAll" + set);
  fitsAndCloses(
      [&] {
        ASSERT_TRUE(click(window, "tvx-AgreementView-buttonArrow1" + set));
        ASSERT_TRUE(waitShown("tvx-CommonWebView"));
        failPage("CommonWebView");
      },
      "CommonWebView", "buttonClose");
  for (const char* check : {"buttonCheck1", "buttonCheck2"}) ASSERT_TRUE(click(window, "tvx-AgreementView-" + (check + set)));
  closeBy("AgreementView", "buttonAgreeAll" + set);

  // A banner of each layout in turn, each closed by its own button.
  std::vector<BannerSpec> banners{bannerOf("1", "1", "T"), bannerOf("2", "1", "B"), bannerOf("3", "2", "C"),
                                  bannerOf("4", "2", "F")};
  for (BannerSpec& banner : banners) banner.direction = landscape() ? "H" : "V";
  answerBanners(banners);
  ASSERT_TRUE(showBanners("main"));
  for (const auto& [container, closer] : std::vector<std::pair<std::string, std::string>>{
           {"viewSlideTop", "buttonCloseSlideTop"},
           {"viewSlideBottom", "buttonCloseSlideBottom"},
           {"viewBigBasic", "buttonCloseBasic"},
           {"viewBigFull", "buttonCloseFull"}}) {
    SCOPED_TRACE(container);
    ASSERT_TRUE(waitShown("tvx-BannerView-" + container));
    pumpFor(0.6);  // come to rest
    expectFits("BannerView", closer);
    ASSERT_TRUE(click(window, "tvx-BannerView-" + closer));
    ASSERT_TRUE(pumpUntil([&] { return !shown("tvx-BannerView-" + container); }, 5));
  }
  ASSERT_TRUE(waitGone("tvx-BannerView"));
  EXPECT_EQ(finishedBanners, std::vector<std::string>{"main"});
}

INSTANTIATE_TEST_SUITE_P(GtkFit, GtkScreenFit,
                         ::testing::Values(FitCase{"phoneLandscape", 844, 390, 1},
                                           // A 1024x768 display at twice the pixels to the point.
                                           FitCase{"doubledPixels", 512, 384, 2},
                                           // As tall as the virtual display lets a window be.
                                           FitCase{"phonePortrait", 360, 740, 1}),
                         testing::CaseName());

}  // namespace
}  // namespace tolvex::gtktest
