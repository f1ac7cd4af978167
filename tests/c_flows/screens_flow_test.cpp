// The terms, support, logo and account screens through the C functions
// alone, against the sandbox's pages and services.
#include <gtest/gtest.h>

#include "flow_env.h"
#include "hostile_addresses.h"

namespace tolvex::bridgetest {
namespace {

// Both the link sign-in and the login that follows it in the account test are finished with this
// text, so they present the same userID.
constexpr const char* kGoogleProfile = R"({"userID": "200000000000000000007", "name": "Flow Player",
  "email": "flow@example.test", "accessToken": "flow-google-access-5e1c", "refreshToken": "flow-google-refresh-77b0"})";

// The tests drive the screens through these helpers: press and navigate pass on the C function's
// status, where the tests expect 0 for an accepted press or address and 1 for a refused address.
class ScreensThroughC : public FlowTest {
 protected:
  // A control whose state has no "enabled" entry counts as enabled, so an expectation of false
  // needs an explicit false in the state.
  static bool enabled(const std::string& screenName, const std::string& name) {
    return control(screenName, name).value("enabled", true);
  }
  // There is no default here as in enabled: "hidden" has to be a boolean, because get<bool> throws
  // on another kind of value.
  static bool visible(const std::string& screenName, const std::string& name) {
    return !control(screenName, name)["hidden"].get<bool>();
  }
  static int press(const std::string& screenName, const std::string& action) {
    return tolvex_headless_press(screenName.c_str(), action.c_str());
  }
  static int navigate(const std::string& screenName, const std::string& url) {
    return tolvex_headless_web_navigate(screenName.c_str(), "webviewMain", url.c_str());
  }
  // The search covers what has come since the last messages.clear(), so a test that waits for a
  // second message of the same name has to clear first, or the old one answers.
  bool hasMessage(const std::string& method) const {
    for (const Message& message : messages) {
      if (message.method == method) return true;
    }
    return false;
  }
  // Waits for the message, whether it came already or comes within the time.
  bool gotMessage(const std::string& method, double realSeconds = 20) {
    return pumpUntil([&] { return hasMessage(method); }, realSeconds);
  }
  // A failed ASSERT in here leaves this helper but not the calling test, which runs on to its own
  // check.
  void finishGoogle() {
    ASSERT_TRUE(waitForPendingSignIn("google")) << logText();
    ASSERT_EQ(tolvex_headless_signin_finish("google", "success", kGoogleProfile), 0);
  }
};

TEST_F(ScreensThroughC, AFreshInstallAgreesToTheTermsAndTheNextLoginSendsTheNightPushConsent) {
  iosShowAgreementView();
  ASSERT_TRUE(waitForScreen("AgreementView"));
  // Two ticks are enough for the agree button: it is off with none and on after checks 1 and 2,
  // while check 3 is still open.
  EXPECT_FALSE(enabled("AgreementView", "buttonAgreeAllV"));
  ASSERT_EQ(press("AgreementView", "pushCheck1:"), 0);
  ASSERT_EQ(press("AgreementView", "pushCheck2:"), 0);
  EXPECT_TRUE(enabled("AgreementView", "buttonAgreeAllV"));

  // The ticks have to carry over from the vertical to the horizontal layout. With 1 and 2 ticked
  // before the turn, one press on check 2 clears it and disables the horizontal button, and the
  // next press sets it again.
  tolvex_headless_set_orientation(3, 3);
  ASSERT_TRUE(pumpUntil([&] { return visible("AgreementView", "viewHorizontal"); }));
  EXPECT_FALSE(visible("AgreementView", "viewVertical"));
  ASSERT_EQ(press("AgreementView", "pushCheck2:"), 0);
  EXPECT_FALSE(enabled("AgreementView", "buttonAgreeAllH"));
  ASSERT_EQ(press("AgreementView", "pushCheck2:"), 0);
  // The third tick does not decide the button, but it is set here so that the login further down
  // has a consent to send as pIsNightPush "1".
  ASSERT_EQ(press("AgreementView", "pushCheck3:"), 0);
  EXPECT_TRUE(enabled("AgreementView", "buttonAgreeAllH"));

  // The full texts open over the terms and close back to them by their own link.
  for (const char* text : {"pushText1:", "pushText2:"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(press("AgreementView", text), 0);
    ASSERT_TRUE(waitForScreen("CommonWebView"));
    // The text lies over the terms rather than replacing them, which is why the ticks can still be
    // looked up once it closes.
    EXPECT_EQ(screen("CommonWebView")->value("presentedBy", ""), "AgreementView");
    EXPECT_EQ(waitForPage("CommonWebView", "webviewMain"), "loaded") << logText();
    ASSERT_EQ(navigate("CommonWebView", "close:"), 1) << "refused, and the screen closes";
    ASSERT_TRUE(waitForNoScreen("CommonWebView"));
    EXPECT_TRUE(enabled("AgreementView", "buttonAgreeAllH")) << "the ticks are kept";
  }

  ASSERT_EQ(press("AgreementView", "pushAgree:"), 0);
  ASSERT_TRUE(gotMessage("didAgreedTerms"));
  EXPECT_FALSE(screen("AgreementView").has_value());

  // The length goes in separately, so the token is the two bytes 0f 1e without the literal's
  // closing zero. It is registered ahead of the guest sign-in whose login body is read next.
  tolvex_host_register_push_token(reinterpret_cast<const unsigned char*>("\x0f\x1e"), 2);
  signInAsGuest();
  EXPECT_EQ(sandbox->receivedBodies("/v1/login.aspx").back()["pIsNightPush"], "1");

  // The first didAgreedTerms would satisfy the wait below, so it is cleared. This time the answer
  // has to come without the screen, since the terms were agreed to above.
  messages.clear();
  iosShowAgreementView();
  ASSERT_TRUE(gotMessage("didAgreedTerms", 2)) << "answered at once";
  EXPECT_FALSE(screen("AgreementView").has_value());
}

TEST_F(ScreensThroughC, TheSupportPageShowsThePlayersKeyAndClosesByItsLink) {
  signInAsGuest();
  // The key is read after the sign-in because the support address below has to carry this very
  // player's key.
  const std::string userKey = user()["platformUID"];
  iosShowSupportView();
  ASSERT_TRUE(waitForScreen("SupportView"));
  ASSERT_EQ(waitForPage("SupportView", "webviewMain"), "loaded") << logText();
  EXPECT_EQ(control("SupportView", "webviewMain")["webView"]["url"],
            sandbox->baseURL() + "/Service/CSCenter/menu.aspx?pGameIdx=10001&pUserKey=" + userKey);
  // With the close button hidden, the page's own close link is the way out that is tried at the
  // end.
  EXPECT_FALSE(visible("SupportView", "buttonClose"));
  // A page may go on to anything a web view may show, and to nothing else.
  for (const auto& hostile : testing::kHostileAddresses) {
    SCOPED_TRACE(hostile.name);
    EXPECT_EQ(navigate("SupportView", std::string(hostile.text)), 1);
  }
  // A refused address must also leave the page where it was, so the original address with the
  // player's key is compared again after the whole list.
  EXPECT_EQ(control("SupportView", "webviewMain")["webView"]["url"],
            sandbox->baseURL() + "/Service/CSCenter/menu.aspx?pGameIdx=10001&pUserKey=" + userKey);
  // An ordinary page of the same service is let through with 0, which shows that the refusals
  // above are not a blanket ban.
  EXPECT_EQ(navigate("SupportView", sandbox->baseURL() + "/Service/CSCenter/menu.aspx?pGameIdx=10001"), 0);
  // Upper case on purpose: the close link has to be recognised whatever its case, and it is still
  // refused as an address.
  ASSERT_EQ(navigate("SupportView", "CLOSE:"), 1);
  ASSERT_TRUE(waitForNoScreen("SupportView"));
  EXPECT_NE(logText().find("[SupportViewController] closeView"), std::string::npos);
}

TEST_F(ScreensThroughC, TheLogoShowsForItsTimeWithTheLogoOfTheOrientationAndReportsOnce) {
  // The orientation is set before the popup is shown, so the landscape image has to be the right
  // choice from the start.
  tolvex_headless_set_orientation(4, 4);
  iosShowLogoPopup(false);
  ASSERT_TRUE(waitForScreen("LogoView"));
  EXPECT_TRUE(visible("LogoView", "imageLogoH"));
  EXPECT_FALSE(visible("LogoView", "imageLogoV"));
  EXPECT_EQ(control("LogoView", "imageLogoH")["image"], "res.bundle/logo_landscape.png");
  ASSERT_TRUE(gotMessage("didFinishedShowLogo", 10));
  EXPECT_FALSE(screen("LogoView").has_value());
  // gotMessage stops at the first report. One more second of running gives a second report the
  // time to arrive before the count.
  tolvex_host_run_for(1);
  int reports = 0;
  for (const Message& message : messages) reports += message.method == "didFinishedShowLogo" ? 1 : 0;
  EXPECT_EQ(reports, 1);
}

TEST_F(ScreensThroughC, TheLoginScreenSignsInWithEachProvider) {
  // The sandbox issues this token for its own user 1000000001. An empty answer ends the test here
  // rather than in the third round.
  const std::string facebookToken = sandbox->facebookAccessToken("1000000001");
  ASSERT_FALSE(facebookToken.empty());
  struct Case {
    const char* action;
    std::string provider;  // a sign-in the host asks the person for; empty for a guest
    const char* expectedIDP;
  };
  // The expected pIDP values are 1 for the guest, 5 for Google and 3 for Facebook. No sign-out
  // comes between the rounds, so the later two sign in over an existing session.
  for (const Case& c : {Case{"pushLoginGuest:", "", "1"}, Case{"pushLoginGooglePlus:", "google", "5"},
                        Case{"pushLoginFacebook:", "facebook", "3"}}) {
    SCOPED_TRACE(c.action);
    // Without this the didFinishedLogin of the round before would end the wait, and the body
    // checked below would be the old one.
    messages.clear();
    iosShowLoginPopup();
    ASSERT_TRUE(waitForScreen("LoginView"));
    ASSERT_EQ(press("LoginView", c.action), 0);
    EXPECT_FALSE(screen("LoginView").has_value()) << "closed before the sign-in";
    if (c.provider == "google") finishGoogle();
    if (c.provider == "facebook") {
      ASSERT_TRUE(waitForPendingSignIn("facebook")) << logText();
      const std::string profile = nlohmann::json{{"accessToken", facebookToken}}.dump();
      ASSERT_EQ(tolvex_headless_signin_finish("facebook", "success", profile.c_str()), 0);
    }
    ASSERT_TRUE(gotMessage("didFinishedLogin")) << logText();
    // back() is the latest login body the sandbox received, hence the one of this round.
    EXPECT_EQ(sandbox->receivedBodies("/v1/login.aspx").back()["pIDP"], c.expectedIDP);
  }
}

TEST_F(ScreensThroughC, TheAccountInfoShowsTheAccountLinksASecondIdentitySignsOutAndHandsTheRootBack) {
  signInAsGuest();
  // The guest's key is kept to prove later that linking changes the identity provider but not the
  // account.
  const std::string guestKey = user()["platformUID"];
  iosShowAccountInfo();
  ASSERT_TRUE(waitForScreen("AccountInfo"));
  EXPECT_EQ(control("AccountInfo", "labelStatus")["text"], "인증 상태 : Guest");
  EXPECT_EQ(control("AccountInfo", "labelUID")["text"], "User Key : " + guestKey);
  EXPECT_FALSE(visible("AccountInfo", "buttonLogout"));

  // A link with the guest's own provider is not offered; Google is.
  ASSERT_EQ(press("AccountInfo", "pushAccountLink:"), 0);
  ASSERT_TRUE(waitForScreen("AccountLink"));
  EXPECT_EQ(screen("AccountLink")->value("presentedBy", ""), "AccountInfo");
  // The guest's own didFinishedLogin goes too, so the one awaited after the link has to come from
  // the Google login.
  messages.clear();
  ASSERT_EQ(press("AccountLink", "pushLoginGooglePlus:"), 0);
  EXPECT_FALSE(screen("AccountLink").has_value());
  finishGoogle();
  ASSERT_TRUE(gotMessage("didFinishedLoginForLink")) << logText();
  // The link result is asked for by the game and comes up as an alert. Its "예" starts a second
  // Google sign-in, which is why finishGoogle runs twice.
  iosShowLinkResult();
  const auto alerts = state()["alerts"];
  ASSERT_EQ(alerts.size(), 1U);
  EXPECT_EQ(alerts[0]["presentedBy"], "AccountInfo") << "the account-info screen is the root meanwhile";
  ASSERT_EQ(tolvex_headless_alert_press("예"), 0);
  finishGoogle();
  ASSERT_TRUE(gotMessage("didFinishedLogin")) << logText();
  EXPECT_EQ(control("AccountInfo", "labelStatus")["text"], "인증 상태 : Google Plus") << "refreshed by the login";
  EXPECT_EQ(control("AccountInfo", "labelUID")["text"], "User Key : " + guestKey) << "linked onto the same account";

  // Now signed in with Google: linking Google again is refused with the alert.
  ASSERT_EQ(press("AccountInfo", "pushAccountLink:"), 0);
  ASSERT_TRUE(waitForScreen("AccountLink"));
  ASSERT_EQ(press("AccountLink", "pushLoginGooglePlus:"), 0);
  // A count of one also shows that the link result alert is gone. The refusal comes without a
  // Google sign-in being finished.
  const auto refused = state()["alerts"];
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_EQ(refused[0]["title"], "동일한 소셜 서비스간 연동은 불가합니다 다른 소셜 서비스를 선택해 주세요");
  EXPECT_EQ(refused[0]["presentedBy"], "AccountLink");
  // The press takes away the alert alone. The link screen under it has to be closed by its own
  // button.
  ASSERT_EQ(tolvex_headless_alert_press("예"), 0);
  EXPECT_TRUE(screen("AccountLink").has_value()) << "the link screen stays";
  ASSERT_EQ(press("AccountLink", "pushClose:"), 0);
  ASSERT_TRUE(waitForNoScreen("AccountLink"));

  messages.clear();
  iosLogout();
  ASSERT_TRUE(gotMessage("didFinishedLogout")) << logText();
  // The open screen has to follow the sign-out: the status changes and the key is emptied while
  // AccountInfo is still shown.
  EXPECT_EQ(control("AccountInfo", "labelStatus")["text"], "인증 상태 : Not yet logined.");
  EXPECT_EQ(control("AccountInfo", "labelUID")["text"], "User Key : ");

  ASSERT_EQ(press("AccountInfo", "pushClose:"), 0);
  ASSERT_TRUE(waitForNoScreen("AccountInfo"));
  // While AccountInfo was open, the link alert was presented by it. A new screen after closing
  // shows whether the game's own root is back in place.
  iosShowLoginPopup();
  ASSERT_TRUE(waitForScreen("LoginView"));
  EXPECT_EQ(screen("LoginView")->value("presentedBy", ""), "GameRoot") << "the root is the game's again";
}

}  // namespace
}  // namespace tolvex::bridgetest
