// The SDK's screens drawn by GTK over a game's window, with their web views
// on WebKitGTK, driven through the real widgets and checked in the window's
// screenshots for what a person would see.
#include <webkit/webkit.h>

#include <array>

#include <fmt/format.h>

#include "case_name.h"
#include "gtk_screens_env.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/gtk/gtk_driver.h"
#include "tolvex/tolvex_bridge.h"
#include "util/TolvexUtil.h"

namespace tolvex::gtktest {
namespace {

using gtk::click;
using gtk::pumpFor;
using gtk::pumpUntil;

struct LayoutCase {
  const char* name;
  const char* type;
  const char* location;
  const char* container;
  // A point of the page, and one of the game beside the banner (-1: it covers all).
  std::array<int, 2> page;
  std::array<int, 2> game;
};

class GtkBannerLayouts : public GtkScreensTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(GtkBannerLayouts, RevealedBannerShowsItsPageOverTheGame) {
  const LayoutCase& layout = GetParam();
  answerBanners({bannerOf("7", layout.type, layout.location)});
  ASSERT_TRUE(showBanners("main"));
  ASSERT_TRUE(waitShown(std::string("tvx-BannerView-") + layout.container));
  const auto showsPage = [&](const Picture& picture) {
    return picture.at(layout.page[0], layout.page[1]).near(kPageColor);
  };
  const Picture shot = screenshotShowing(showsPage);
  ASSERT_EQ(shot.width(), kWidth);
  ASSERT_EQ(shot.height(), kHeight);
  EXPECT_TRUE(shot.at(layout.page[0], layout.page[1]).near(kPageColor)) << shot.at(layout.page[0], layout.page[1]);
  if (layout.game[0] >= 0) {
    EXPECT_TRUE(shot.at(layout.game[0], layout.game[1]).near(kGameColor)) << shot.at(layout.game[0], layout.game[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(GtkLayouts, GtkBannerLayouts,
                         ::testing::Values(LayoutCase{"topStrip", "1", "T", "viewSlideTop", {200, 50}, {200, 300}},
                                           LayoutCase{"bottomStrip", "1", "B", "viewSlideBottom", {200, 550}, {200, 300}},
                                           LayoutCase{"big", "2", "C", "viewBigBasic", {400, 250}, {20, 20}},
                                           LayoutCase{"fullScreen", "2", "F", "viewBigFull", {400, 250}, {-1, -1}}),
                         testing::CaseName());

using GtkScreens = GtkScreensTest;

TEST_F(GtkScreens, CloseButtonSlidesTheStripOutAndEndsTheSequence) {
  answerBanners({bannerOf("7")});
  ASSERT_TRUE(showBanners("main"));
  ASSERT_TRUE(waitShown("tvx-BannerView-viewSlideTop"));
  // At rest on the top edge: the slide has ended, and a close is taken.
  ASSERT_TRUE(pumpUntil([&] { return boundsIn(window, widget("tvx-BannerView-viewSlideTop")).origin.y == 0; }, 10));
  pumpFor(0.2);

  ASSERT_TRUE(click(window, "tvx-BannerView-buttonCloseSlideTop"));
  ASSERT_TRUE(waitGone("tvx-BannerView"));
  EXPECT_EQ(finishedBanners, std::vector<std::string>{"main"});
  EXPECT_TRUE(screenshotShowing([](const Picture& shot) { return shot.at(200, 50).near(kGameColor); })
                  .at(200, 50)
                  .near(kGameColor));
}

TEST_F(GtkScreens, ScreenAskedWhileABannerIsUpIsDrawnOnceTheBannerHasGone) {
  answerBanners({bannerOf("7")});
  ASSERT_TRUE(showBanners("main"));
  ASSERT_TRUE(waitShown("tvx-BannerView-viewSlideTop"));
  TolvexSDK::ShowLoginPopup();
  pumpFor(0.3);
  EXPECT_FALSE(shown("tvx-LoginView")) << "it waits for the banner";
  ASSERT_TRUE(pumpUntil([&] { return boundsIn(window, widget("tvx-BannerView-viewSlideTop")).origin.y == 0; }, 10));
  pumpFor(0.2);
  ASSERT_TRUE(click(window, "tvx-BannerView-buttonCloseSlideTop"));
  ASSERT_TRUE(waitShown("tvx-LoginView"));
  EXPECT_EQ(finishedBanners, std::vector<std::string>{"main"});
  EXPECT_TRUE(waitGone("tvx-BannerView"));
}

TEST_F(GtkScreens, PageThatNeverLoadsLeavesEveryContainerUndrawn) {
  testing::SilentServer silent;
  answerBanners({bannerOf("7", "1", "T", silent.baseURL() + "/never.html")});
  ASSERT_TRUE(showBanners("main"));
  GtkWidget* page = widget("tvx-BannerView-webSlideTop-web");
  ASSERT_NE(page, nullptr);
  pumpFor(0.5);
  EXPECT_TRUE(webkit_web_view_is_loading(WEBKIT_WEB_VIEW(page)));

  // The screen is up, every container of it hidden: the window shows the game alone.
  const Picture shot = screenshot();
  for (int y = 10; y < kHeight; y += 100) {
    for (int x = 10; x < kWidth; x += 100) EXPECT_TRUE(shot.at(x, y).near(kGameColor)) << x << "," << y;
  }
}

TEST_F(GtkScreens, ScreenDismissedWhileItsPageLoadsStopsTheLoad) {
  testing::SilentServer silent;
  answerBanners({bannerOf("7", "1", "T", silent.baseURL() + "/never.html")});
  TolvexSDK::ShowBannerTestPopup();
  ASSERT_TRUE(waitShown("tvx-BannerTestView-buttonMain"));
  ASSERT_TRUE(click(window, "tvx-BannerTestView-buttonMain"));
  ASSERT_TRUE(waitShown("tvx-BannerView"));
  GtkWidget* page = widget("tvx-BannerView-webSlideTop-web");
  ASSERT_NE(page, nullptr);
  g_object_ref(page);

  // Closing the test screen takes the banner screen above it too.
  ASSERT_TRUE(click(window, "tvx-BannerTestView-buttonClose"));
  EXPECT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(page)); }, 10));
  EXPECT_TRUE(waitGone("tvx-BannerTestView"));
  EXPECT_TRUE(waitGone("tvx-BannerView"));
  g_object_unref(page);
  EXPECT_TRUE(screenshot().at(400, 300).near(kGameColor));
}

TEST_F(GtkScreens, AlertShowsItsButtonsInOrderAndAnswersThePressedOne) {
  std::vector<std::string> pressed;
  TolvexUtil::showAlertController("Leave the game?", "Stay", "Leave", TolvexSDK::getGameRootViewController(),
                                  [&](const std::string& title) { pressed.push_back(title); });
  ASSERT_TRUE(waitShown("tvx-alert-button-1"));
  GtkWidget* first = widget("tvx-alert-button-0");
  GtkWidget* second = widget("tvx-alert-button-1");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(first)), "Stay");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(second)), "Leave");
  EXPECT_LT(boundsIn(window, first).origin.x, boundsIn(window, second).origin.x);
  // The backdrop dims the game beneath.
  EXPECT_FALSE(screenshot().at(20, 20).near(kGameColor, 4));

  ASSERT_TRUE(click(window, "tvx-alert-button-1"));
  EXPECT_EQ(pressed, std::vector<std::string>{"Leave"});
  EXPECT_EQ(widget("tvx-alert"), nullptr);
}

TEST_F(GtkScreens, LogScreenShowsTheLogAndCloses) {
  // More than the screen holds: it opens scrolled to the end, where the last line is.
  for (int line = 0; line < 80; ++line) iosPushLog(fmt::format("an earlier line {}", line).c_str());
  iosPushLog("a line for the log screen");
  iosShowLogViewer();
  ASSERT_TRUE(waitShown("tvx-LogViewer-textviewLog"));
  GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget("tvx-LogViewer-textviewLog")));
  const auto atEnd = [scroll] {
    const double upper = gtk_adjustment_get_upper(scroll);
    const double page = gtk_adjustment_get_page_size(scroll);
    return upper > page && gtk_adjustment_get_value(scroll) + page >= upper - 1;
  };
  EXPECT_TRUE(pumpUntil(atEnd, 5)) << gtk_adjustment_get_value(scroll) << " of " << gtk_adjustment_get_upper(scroll);
  GtkWidget* text = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(widget("tvx-LogViewer-textviewLog")));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  EXPECT_NE(std::string(shown).find("a line for the log screen"), std::string::npos);
  g_free(shown);
  pumpFor(0.3);  // faded in
  // A screen of its own: the game does not show through.
  EXPECT_FALSE(screenshot().at(400, 300).near(kGameColor));

  ASSERT_TRUE(click(window, "tvx-LogViewer-buttonClose"));
  EXPECT_TRUE(waitGone("tvx-LogViewer"));
}

TEST_F(GtkScreens, SnapshotOfNoScreenIsTheEmptyText) { EXPECT_EQ(TolvexUtil::saveScreenshot(nullptr), ""); }

TEST_F(GtkScreens, WindowTurnedWhileTheStripSlidesInBringsItToRestOnTheNewBottomEdge) {
  answerBanners({bannerOf("7", "1", "B")});
  ASSERT_TRUE(showBanners("main"));
  ASSERT_TRUE(waitShown("tvx-BannerView-viewSlideBottom"));
  gtk_window_set_default_size(GTK_WINDOW(window), kHeight, kWidth);
  ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_width(game) == kHeight; }, 10));
  // As high as the virtual display lets it be.
  const float height = static_cast<float>(gtk_widget_get_height(game));
  ASSERT_GT(height, kHeight);
  // The move ends where the window now puts the strip's resting place: on
  // its bottom edge, as wide as it is, the close button inside it.
  const auto atRest = [&] {
    const graphene_rect_t strip = boundsIn(window, widget("tvx-BannerView-viewSlideBottom"));
    return strip.origin.y == height - 100 && strip.size.width == kHeight;
  };
  EXPECT_TRUE(pumpUntil(atRest, 10)) << boundsIn(window, widget("tvx-BannerView-viewSlideBottom")).origin.y;
  const graphene_rect_t close = boundsIn(window, widget("tvx-BannerView-buttonCloseSlideBottom"));
  EXPECT_LE(close.origin.x + close.size.width, kHeight);
  EXPECT_LE(close.origin.y + close.size.height, height);
  pumpFor(0.2);

  // The window is portrait now, and the SDK sees it so.
  ASSERT_TRUE(click(window, "tvx-BannerView-buttonCloseSlideBottom"));
  ASSERT_TRUE(waitGone("tvx-BannerView"));
  TolvexSDK::ShowBannerTestPopup();
  ASSERT_TRUE(waitShown("tvx-BannerTestView-buttonShop"));
  EXPECT_TRUE(click(window, "tvx-BannerTestView-buttonShop"));
  EXPECT_TRUE(logHas("orientation : 1"));
}

TEST_F(GtkScreens, WindowClosedWithScreensAndAnAlertOpenLetsEverythingGo) {
  testing::SilentServer silent;
  answerBanners({bannerOf("7", "1", "T", silent.baseURL() + "/never.html")});
  TolvexSDK::ShowBannerTestPopup();
  ASSERT_TRUE(waitShown("tvx-BannerTestView-buttonMain"));
  ASSERT_TRUE(click(window, "tvx-BannerTestView-buttonMain"));
  ASSERT_TRUE(waitShown("tvx-BannerView"));
  bool answered = false;
  TolvexUtil::showAlertController("Still there?", "Yes", TolvexSDK::getGameRootViewController(),
                                  [&](const std::string&) { answered = true; });
  ASSERT_TRUE(waitShown("tvx-alert-button-0"));
  GtkWidget* page = widget("tvx-BannerView-webSlideTop-web");
  GtkWidget* testScreen = widget("tvx-BannerTestView");
  ASSERT_NE(page, nullptr);
  g_object_ref(page);
  g_object_ref(testScreen);
  gpointer alert = widget("tvx-alert");
  g_object_add_weak_pointer(G_OBJECT(alert), &alert);

  gtk_window_destroy(GTK_WINDOW(std::exchange(window, nullptr)));
  pumpFor(0.5);
  // What only the window held is gone. The screens, which the SDK and the
  // controllers' timers may still hold, are out of any window, their page
  // no longer loading.
  EXPECT_EQ(alert, nullptr);
  EXPECT_EQ(gtk_widget_get_root(testScreen), nullptr);
  EXPECT_EQ(gtk_widget_get_root(page), nullptr);
  EXPECT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(page)); }, 10));
  g_object_unref(page);
  g_object_unref(testScreen);
  EXPECT_FALSE(answered);
  EXPECT_EQ(finishedBanners, std::vector<std::string>{"main"}) << "the sequence ends with its window";
  // The SDK goes on without a window to draw in.
  iosShowLogViewer();
  pumpFor(0.1);
  EXPECT_TRUE(logHas("the screen \"LogViewer\" is not created: the window is closed"));
}

TEST_F(GtkScreens, GuestSignInFromTheLoginScreenThroughItsWidgets) {
  TolvexSDK::ShowLoginPopup();
  ASSERT_TRUE(waitShown("tvx-LoginView-buttonGuest"));
  // A screen of its own, its wait cover hidden until something is under way.
  EXPECT_FALSE(shown("tvx-LoginView-buttonWait"));
  EXPECT_FALSE(screenshot().at(20, 20).near(kGameColor));

  ASSERT_TRUE(click(window, "tvx-LoginView-buttonGuest"));
  EXPECT_TRUE(waitGone("tvx-LoginView"));
  ASSERT_TRUE(pumpUntil([&] { return finishedLogins == 1; }, 10));
  EXPECT_EQ(tolvex::textOrEmpty(TolvexSDK::getUser()->platformUID()), "UGTK0001");
  EXPECT_TRUE(screenshot().at(20, 20).near(kGameColor));
}

// The terms in a landscape window: the panel of the landscape set.
TEST_F(GtkScreens, TermsDrawOneSetAndTheAgreeButtonLooksEnabledOnlyWithBothRequiredItems) {
  const Pixel accent{47, 111, 237};
  TolvexSDK::ShowAgreementView();
  ASSERT_TRUE(waitShown("tvx-AgreementView-buttonAgreeAllH"));
  pumpFor(0.3);  // faded in
  // A point of the agree button beside its caption.
  const graphene_rect_t agree = boundsIn(window, widget("tvx-AgreementView-buttonAgreeAllH"));
  const int agreeX = static_cast<int>(agree.origin.x) + 12;
  const int agreeY = static_cast<int>(agree.origin.y + agree.size.height / 2);
  const auto agreeLooksEnabled = [&](const Picture& shot) { return shot.at(agreeX, agreeY).near(accent); };
  Picture shot = screenshot();
  // The portrait set is hidden: where only its panel would lie, below the landscape one, the game shows.
  const graphene_rect_t panel = boundsIn(window, widget("tvx-AgreementView-viewPanelH"));
  const int belowPanel = static_cast<int>(panel.origin.y + panel.size.height) + 12;
  EXPECT_TRUE(shot.at(kWidth / 2, belowPanel).near(kGameColor)) << shot.at(kWidth / 2, belowPanel);
  EXPECT_FALSE(shown("tvx-AgreementView-viewVertical"));
  EXPECT_FALSE(agreeLooksEnabled(shot)) << shot.at(agreeX, agreeY);

  ASSERT_TRUE(click(window, "tvx-AgreementView-buttonCheck1H"));
  EXPECT_FALSE(agreeLooksEnabled(screenshot()));
  // The optional item does not count.
  ASSERT_TRUE(click(window, "tvx-AgreementView-buttonCheck3H"));
  EXPECT_FALSE(agreeLooksEnabled(screenshot()));
  // Not only drawn so: the button takes no press.
  EXPECT_FALSE(click(window, "tvx-AgreementView-buttonAgreeAllH"));

  ASSERT_TRUE(click(window, "tvx-AgreementView-buttonCheck2H"));
  shot = screenshotShowing(agreeLooksEnabled);
  EXPECT_TRUE(agreeLooksEnabled(shot)) << shot.at(agreeX, agreeY);
  ASSERT_TRUE(click(window, "tvx-AgreementView-buttonAgreeAllH"));
  EXPECT_TRUE(waitGone("tvx-AgreementView"));
}

class GtkSmallWindow : public GtkScreensTest {
 protected:
  void SetUp() override {
    windowWidth = 480;
    windowHeight = 320;
    GtkScreensTest::SetUp();
  }
};

// Where the terms' items have no room: they scroll, the agree button stays where it is.
TEST_F(GtkSmallWindow, TermsItemsScrollIntoViewAndTheAgreeButtonStays) {
  TolvexSDK::ShowAgreementView();
  ASSERT_TRUE(waitShown("tvx-AgreementView-buttonSelectAllH"));
  pumpFor(0.3);
  GtkWidget* items = widget("tvx-AgreementView-scrollPanelH");
  ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(items));
  GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(items));
  ASSERT_GT(gtk_adjustment_get_upper(scroll), gtk_adjustment_get_page_size(scroll)) << "nothing to scroll";
  const auto bottomOf = [](const graphene_rect_t& rect) { return rect.origin.y + rect.size.height; };
  const graphene_rect_t viewport = boundsIn(window, items);
  EXPECT_GT(bottomOf(boundsIn(window, widget("tvx-AgreementView-buttonSelectAllH"))), bottomOf(viewport))
      << "below the fold before scrolling";
  const graphene_rect_t agree = boundsIn(window, widget("tvx-AgreementView-buttonAgreeAllH"));
  EXPECT_LE(bottomOf(agree), 320);

  gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll) - gtk_adjustment_get_page_size(scroll));
  ASSERT_TRUE(pumpUntil([&] {
    return bottomOf(boundsIn(window, widget("tvx-AgreementView-buttonSelectAllH"))) <= bottomOf(viewport);
  }, 5));
  const graphene_rect_t moved = boundsIn(window, widget("tvx-AgreementView-buttonAgreeAllH"));
  EXPECT_EQ(moved.origin.y, agree.origin.y) << "the agree button does not scroll";
  ASSERT_TRUE(click(window, "tvx-AgreementView-buttonSelectAllH"));
  ASSERT_TRUE(click(window, "tvx-AgreementView-buttonAgreeAllH"));
  EXPECT_TRUE(waitGone("tvx-AgreementView"));
}

struct EntryCase {
  const char* name;
  void (*show)();
  const char* screen;
  // A point of the window and what a person sees there once the screen is up.
  std::array<int, 2> point;
  Pixel color;
  bool needsPlayer = false;
};

class GtkEntryScreens : public GtkScreensTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(GtkEntryScreens, EntryPointDrawsItsScreenOverTheGame) {
  const EntryCase& entry = GetParam();
  if (entry.needsPlayer) {
    ASSERT_TRUE(signIn());
  }
  entry.show();
  ASSERT_TRUE(waitShown(std::string("tvx-") + entry.screen));
  const auto [x, y] = entry.point;
  const Picture shot = screenshotShowing([&](const Picture& picture) { return picture.at(x, y).near(entry.color); });
  EXPECT_TRUE(shot.at(x, y).near(entry.color)) << shot.at(x, y);
}

INSTANTIATE_TEST_SUITE_P(
    GtkEntries, GtkEntryScreens,
    ::testing::Values(
        // The band beside the logo, in the screen's own colour.
        EntryCase{"logo", [] { iosShowLogoPopup(false); }, "LogoView", {400, 20}, Pixel{245, 246, 248}},
        // The panel, white over the screen's grey.
        EntryCase{"accountInfo", iosShowAccountInfo, "AccountInfo", {400, 240}, Pixel{255, 255, 255}},
        // The support menu's page, which fills the screen.
        EntryCase{"support", iosShowSupportView, "SupportView", {400, 500}, Pixel{255, 136, 0}},
        // The payment sheet of a product of the sample's catalog, white at the window's foot.
        EntryCase{"storePayment", [] { iosPurchaseItem("org.tolvex.sample.crystals.100"); }, "StorePayment",
                  {400, 590}, Pixel{255, 255, 255}, true}),
    testing::CaseName());

class GtkScreensDefinitions : public GtkScreensTest {
 protected:
  void editDefinitions(nlohmann::json& views) override {
    views.erase("LogViewer");
    views["BannerTestView"]["controls"].push_back(
        {{"name", "imageMissing"}, {"kind", "image"}, {"frame", {10, 10, 40, 40}}, {"image", "res.bundle/missing.png"}});
  }
};

TEST_F(GtkScreensDefinitions, MissingDefinitionCreatesNoScreenAndMissingImageNoPicture) {
  iosShowLogViewer();
  pumpFor(0.3);
  EXPECT_EQ(widget("tvx-LogViewer"), nullptr);
  EXPECT_TRUE(logHas("[GtkScreenHost] the screen \"LogViewer\" is not created: \"Views.json\" has no such definition"));

  TolvexSDK::ShowBannerTestPopup();
  EXPECT_TRUE(waitShown("tvx-BannerTestView-buttonLogin"));
  EXPECT_TRUE(logHas("[GtkScreen] the image \"res.bundle/missing.png\" cannot be shown"));
}

}  // namespace
}  // namespace tolvex::gtktest
