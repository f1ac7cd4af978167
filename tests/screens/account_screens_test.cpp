// The login, account-link and account-info screens: each action, the delay
// before a Google sign-in, the same-provider alert, the account-info labels,
// its refresh from outside and the root screen it holds while open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "runtime/SdkState.h"
#include "screens_env.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexUser.h"
#include "ui/AccountInfoViewController.h"
#include "util/TolvexPlatformTypeCache.h"

namespace tolvex::screenstest {
namespace {

using ::testing::IsEmpty;

// The alert's title is compared with this text as a whole, so one changed space or word on either
// side fails the test.
constexpr const char* kSameProvider = "동일한 소셜 서비스간 연동은 불가합니다 다른 소셜 서비스를 선택해 주세요";

// Drives the account screens on the headless host. Tests open a screen, press controls by their
// action names, move time on with advance() and then look at the screens, the SDK state, the log
// and the requests. presented() gives null for a screen that isn't up, and comparing two of its
// results compares the screen objects, not their names. A login is recognised by its log line, so
// tests that repeat compare counts before and after a press.
class AccountScreensTest : public ScreensTest {
 protected:
  // Whether a login of that type has started, and how: as a link login that only checks.
  [[nodiscard]] int loginsOfType(int type) const { return countMessage(fmt::format("[login] type : {}", type)); }
  // Both flags are needed: together they tell a check-only link login from the plain sign-in of
  // the login screen, which leaves isLoginLink false.
  static bool startedAsLinkCheck() { return state().isLoginLink && state().isCheckLinked; }

  // Gives null when the screen was refused or waits behind another one, so callers have to check
  // the result before using it.
  std::shared_ptr<headless::HeadlessScreen> openAccountInfo() {
    AccountInfoViewController::presentOnGameRoot();
    return presented("AccountInfo");
  }
  // The link screen is reached through the account info's own button, so both screens are up
  // afterwards, the link screen on top. A test that opens it again has to clear both first.
  std::shared_ptr<headless::HeadlessScreen> openAccountLink() {
    const auto info = openAccountInfo();
    if (!info || !info->press("pushAccountLink:")) return nullptr;
    return presented("AccountLink");
  }
};

TEST_F(AccountScreensTest, TheLoginScreenClosesThenSignsInWithTheChosenProvider) {
  struct Case {
    const char* action;
    int type;
    // Seconds between the press and the start of the login; at 0 the login must have started by
    // the time press() returns.
    double delay;
  };
  for (const Case& c : {Case{"pushLoginFacebook:", 0, 0}, Case{"pushLoginGuest:", 1000, 0},
                        Case{"pushLoginGooglePlus:", 1, 0.5}}) {
    SCOPED_TRACE(c.action);
    TolvexSDK::ShowLoginPopup();
    const auto screen = presented("LoginView");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isVisible("buttonWait"));
    EXPECT_FALSE(screen->isVisible("indicatorWait"));
    // Counted just before the press, so a login logged earlier can't pass for the one this press
    // starts.
    const int before = loginsOfType(c.type);
    ASSERT_TRUE(screen->press(c.action));
    EXPECT_EQ(presented("LoginView"), nullptr) << "closed before the sign-in starts";
    if (c.delay > 0) {
      EXPECT_EQ(loginsOfType(c.type), before);
      // Checks the delay from both sides. For Google's 0.5 the count is still the old one at 0.49
      // and has grown by one at 0.5, so a shorter or a longer delay both fail.
      advance(c.delay - 0.01);
      EXPECT_EQ(loginsOfType(c.type), before);
      advance(0.01);
    }
    EXPECT_EQ(loginsOfType(c.type), before + 1);
    EXPECT_FALSE(state().isLoginLink);
    advance(5);  // lets the sign-in settle before the next case
  }
}

TEST_F(AccountScreensTest, TheLoginScreensCloseButtonStartsNothing) {
  TolvexSDK::ShowLoginPopup();
  ASSERT_TRUE(press("LoginView", "pushClose:"));
  // Longer than the 0.5 a Google sign-in waits, so a login that was merely put off would be in the
  // log by the check below.
  advance(1);
  EXPECT_THAT(host().screenHost().presentedScreens(), IsEmpty());
  EXPECT_EQ(countMessage("[login] type : 0") + countMessage("[login] type : 1") + countMessage("[login] type : 1000"), 0);
}

TEST_F(AccountScreensTest, LinkingWithTheProviderSignedInShowsTheAlertAndStartsNothing) {
  for (const auto& [type, action] : {std::pair{0, "pushLoginFacebook:"}, std::pair{1, "pushLoginGooglePlus:"}}) {
    SCOPED_TRACE(action);
    // Set before the screens open, so that the provider pressed below is the one already signed
    // in.
    state().platformType = type;
    const auto link = openAccountLink();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->press(action));
    // Outlasts the delay of a Google sign-in, so a login started in spite of the alert would show
    // up in the count.
    advance(1);
    EXPECT_EQ(presented("AccountLink"), link) << "the screen stays";
    ASSERT_FALSE(host().screenHost().alerts().empty());
    // Everything read from the alert comes before pressAlert(), after which the list of alerts is
    // expected to be empty.
    const auto& alert = host().screenHost().alerts().back();
    EXPECT_EQ(alert.presenter, "AccountLink");
    EXPECT_EQ(alert.spec.title, kSameProvider);
    EXPECT_EQ(alert.spec.buttons, std::vector<std::string>{"예"});
    // Compared with 0 and not with an earlier count, because no login of either type may start in
    // the whole test.
    EXPECT_EQ(loginsOfType(type), 0);
    ASSERT_TRUE(host().screenHost().pressAlert("예"));
    EXPECT_TRUE(host().screenHost().alerts().empty());
    EXPECT_EQ(presented("AccountLink"), link);
    // Takes down the link screen and the account info together without pressing a close button;
    // with the root then restored, the next pass opens on the game's own root.
    host().screenHost().dismissPresented(root(), false);
    TolvexSDK::restoreGameRootViewController();
  }
}

TEST_F(AccountScreensTest, LinkingWithTheOtherProviderClosesAndStartsACheckOnlyLinkLogin) {
  struct Case {
    int signedIn;
    const char* action;
    int type;
    double delay;
  };
  // Each provider is tried while the other one is signed in, and both are tried with -1, which
  // matches neither. The alert thus depends on the two types being equal, not on somebody being
  // signed in.
  for (const Case& c : {Case{0, "pushLoginGooglePlus:", 1, 0.5}, Case{1, "pushLoginFacebook:", 0, 0},
                        Case{-1, "pushLoginFacebook:", 0, 0}, Case{-1, "pushLoginGooglePlus:", 1, 0.5}}) {
    SCOPED_TRACE(fmt::format("{} with {}", c.action, c.signedIn));
    state().platformType = c.signedIn;
    const auto link = openAccountLink();
    ASSERT_NE(link, nullptr);
    const int before = loginsOfType(c.type);
    ASSERT_TRUE(link->press(c.action));
    EXPECT_EQ(presented("AccountLink"), nullptr);
    // Only the link screen closes; the account info below it stays up during the login.
    EXPECT_NE(presented("AccountInfo"), nullptr);
    if (c.delay > 0) {
      advance(c.delay - 0.01);
      EXPECT_EQ(loginsOfType(c.type), before);
      advance(0.01);
    }
    EXPECT_EQ(loginsOfType(c.type), before + 1);
    EXPECT_TRUE(startedAsLinkCheck());
    EXPECT_TRUE(host().screenHost().alerts().empty());
    advance(5);
    host().screenHost().dismissPresented(root(), false);
    TolvexSDK::restoreGameRootViewController();
  }
}

TEST_F(AccountScreensTest, TheAccountInfoShowsTheStatusAndUserKeyAndHoldsTheRoot) {
  const auto info = openAccountInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(host().screenHost().presentedBy(root()), info);
  // While it is open the account info is itself the SDK's root. That is why the login screen
  // opened below lands on it, giving the chain root, account info, login view.
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), info);
  EXPECT_EQ(state().accountInfoViewController, info);
  EXPECT_EQ(info->text("labelStatus"), "인증 상태 : Not yet logined.");
  EXPECT_EQ(info->text("labelUID"), "User Key : ");
  EXPECT_EQ(info->text("labelPlatformUID"), "");
  EXPECT_TRUE(info->isVisible("buttonLink"));
  EXPECT_FALSE(info->isVisible("buttonLogout"));
  // Screens opened meanwhile come over it.
  TolvexSDK::ShowLoginPopup();
  EXPECT_EQ(host().screenHost().presentedBy(info), presented("LoginView"));
}

TEST_F(AccountScreensTest, ARefreshFromOutsideRedrawsTheControlsWhileTheScreenIsRegistered) {
  const auto info = openAccountInfo();
  ASSERT_NE(info, nullptr);
  // Writing the state and the user redraws nothing by itself; the labels change at the update call
  // below.
  state().platformType = 1000;
  TolvexSDK::getUser()->setPlatformUID(std::string("U-7"));
  // Shown by hand first, since the button starts out hidden and the check after the refresh would
  // otherwise prove nothing.
  info->setHidden("buttonLogout", false);
  TolvexSDK::updateAccountInfoViewController();
  EXPECT_EQ(info->text("labelStatus"), "인증 상태 : " + TolvexSDK::getPlatformName());
  EXPECT_EQ(info->text("labelUID"), "User Key : U-7");
  EXPECT_FALSE(info->isVisible("buttonLogout")) << "hidden at every refresh";
  // The screen stays open but the SDK no longer knows it, so the next update passes it by: the
  // user is U-8 while the label keeps U-7.
  TolvexSDK::setAccountInfoViewController(nullptr);
  TolvexSDK::getUser()->setPlatformUID(std::string("U-8"));
  TolvexSDK::updateAccountInfoViewController();
  EXPECT_EQ(info->text("labelUID"), "User Key : U-7") << "no longer registered";
}

TEST_F(AccountScreensTest, ClosingHandsBackTheRootAndLeavesNoScreenThatHasGoneAsTheRoot) {
  const auto info = openAccountInfo();
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(info->press("pushClose:"));
  EXPECT_EQ(presented("AccountInfo"), nullptr);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root());
  EXPECT_EQ(state().accountInfoViewController, nullptr);
  // The shared pointer keeps the closed screen usable here. The result of the press is left
  // unchecked; what counts is that the root isn't changed a second time.
  info->press("pushClose:");  // a second close of the gone screen
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root());

  // Another screen replaced the root while the account info was open.
  const auto again = openAccountInfo();
  ASSERT_NE(again, nullptr);
  const auto other = host().screenHost().makeBareScreen("Other");
  // The root is no longer the account info when that screen closes, so closing must leave it alone
  // instead of putting the earlier root back.
  TolvexSDK::replacGameRootViewController(other);
  ASSERT_TRUE(again->press("pushClose:"));
  EXPECT_EQ(presented("AccountInfo"), nullptr);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), other) << "the game's own choice stays";
  TolvexSDK::restoreGameRootViewController();
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root()) << "not the account-info screen, which has gone";
}

TEST_F(AccountScreensTest, ScreensThatLentEachOtherTheRootAndLeaveTogetherGiveItAllBack) {
  TolvexSDK::ShowBannerTestPopup();
  const auto bannerTest = presented("BannerTestView");
  ASSERT_NE(bannerTest, nullptr);
  const auto info = openAccountInfo();  // over the banner test screen, the root while it is up
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(host().screenHost().presentedBy(bannerTest), info);
  ASSERT_EQ(TolvexSDK::getGameRootViewController(), info);
  // Each of the two screens took the root from the one before it: first the banner test, then the
  // account info. Handing it back one step only would leave the banner test screen, which has gone
  // as well, so the way back has to end at the game's root.
  ASSERT_TRUE(bannerTest->press("pushClose:"));  // takes the account info along
  EXPECT_THAT(host().screenHost().presentedScreens(), IsEmpty());
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root());
  // The remembered original counts too; a gone screen kept there would come back with a later
  // restoreGameRootViewController().
  EXPECT_EQ(TolvexSDK::sharedManager().gameRootViewControllerOriginal(), root());
  EXPECT_EQ(state().accountInfoViewController, nullptr);
}

TEST_F(AccountScreensTest, AnAccountInfoThatWaitsTakesTheRootOnlyOnceItIsShown) {
  TolvexSDK::ShowLoginPopup();
  ASSERT_NE(presented("LoginView"), nullptr);
  // The login screen is already up, so this request waits. Taking the root or registering now
  // would point the SDK at a screen nobody sees.
  AccountInfoViewController::presentOnGameRoot();
  EXPECT_EQ(presented("AccountInfo"), nullptr);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root());
  EXPECT_EQ(state().accountInfoViewController, nullptr);
  // Closing the login screen lets the waiting account info appear, and only then do the root and
  // the registration change.
  ASSERT_TRUE(press("LoginView", "pushClose:"));
  const auto info = presented("AccountInfo");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), info);
  EXPECT_EQ(state().accountInfoViewController, info);

  // Refused (no root): the root stays as it was.
  ASSERT_TRUE(info->press("pushClose:"));
  // Without a root there is nothing to present on; the request must leave both the null root and
  // the empty registration as they are.
  TolvexSDK::setGameRootViewController(nullptr);
  AccountInfoViewController::presentOnGameRoot();
  EXPECT_EQ(presented("AccountInfo"), nullptr);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), nullptr);
  EXPECT_EQ(state().accountInfoViewController, nullptr);
}

TEST_F(AccountScreensTest, TheAccountInfoButtonsAskForTheLinkStatusAndSignOutWithARefresh) {
  const auto info = openAccountInfo();
  ASSERT_NE(info, nullptr);
  adoptPlatformType(kPlatformGuest);
  TolvexSDK::getUser()->setPlatformUID(std::string("U-9"));
  TolvexSDK::updateAccountInfoViewController();
  ASSERT_EQ(info->text("labelUID"), "User Key : U-9");
  ASSERT_TRUE(info->press("pushGetAccountLink:"));
  // The answer comes later, so the test waits for the number of events in the trace. The trace
  // isn't cleared in between, which is why the sign-out below waits for 2.
  ASSERT_TRUE(waitForTrace(1));
  EXPECT_EQ(trace.back(), "didFinishedGetAccountLinkStatus");
  EXPECT_EQ(bodiesFor("/data/auth/authState.aspx").size(), 1U);
  info->setHidden("buttonLogout", false);  // every refresh hides it; a game's own layout may show it
  ASSERT_TRUE(info->press("pushLogout:"));
  ASSERT_TRUE(waitForTrace(2));
  EXPECT_EQ(trace.back(), "didFinishedLogout");
  EXPECT_EQ(bodiesFor("/v1/logout.aspx").size(), 1U);
  // No update is called here after the sign-out, so the labels can only have changed through the
  // refresh that comes with it.
  EXPECT_EQ(info->text("labelStatus"), "인증 상태 : Not yet logined.") << "refreshed after the sign-out";
  EXPECT_EQ(info->text("labelUID"), "User Key : ");
}

}  // namespace
}  // namespace tolvex::screenstest
