/* A game's banners, terms and screens through nothing but the C functions,
 * on the headless host, against a running tolvex-sandbox named by the
 * settings file:
 *   features_walkthrough SETTINGS banners   the main banners: a strip, a big banner touched, ticked for
 *                                            the day and closed
 *   features_walkthrough SETTINGS terms     the terms ticked and agreed, then a guest login
 *   features_walkthrough SETTINGS screens   the login screen's guest button, the support page closed by
 *                                            its link, the logo
 * Prints one line per message received and then the log; exits 0 when every
 * step got the message it waited for. */
#include <stdio.h>
#include <string.h>

#include "c_walkthrough.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

static bool press(const char* screen, const char* action) {
  char what[128];
  snprintf(what, sizeof what, "press %s on %s", action, screen);
  return expectTrue(tolvex_headless_press(screen, action) == 0, what);
}

static bool signInAsGuest(void) {
  return expectTrue(iosLogin(1000) == 1000, "iosLogin(1000) answers 1000") && expectMessage("didFinishedLogin", NULL, 8);
}

static bool banners(void) {
  bool ok = signInAsGuest();
  iosShowBanner("main");
  /* 201, a top strip that closes itself; then 203, a big banner with the box. */
  ok = ok && waitForState("news-top-portrait.html", 10) && waitForState("gems-portrait.html", 15);
  ok = ok && waitForState("\"state\": \"loaded\"", 10);
  tolvex_host_run_for(1.0); /* revealed and at rest */
  ok = ok && press("BannerView", "pushTouchBanner:") && expectMessage("didReceivedBannerLink", "game://shop/gems", 5);
  ok = ok && press("BannerView", "pushToday:");
  tolvex_host_run_for(0.6);
  ok = ok && press("BannerView", "pushCloseBanner:") && expectMessage("didFinishedBanner", "main", 10);
  return ok && expectTrue(!stateHas("\"BannerView\""), "no banner is left over the game") && expectNoMessage(0.5);
}

static bool terms(void) {
  bool ok = true;
  iosShowAgreementView();
  ok = ok && waitForState("\"AgreementView\"", 5);
  ok = ok && press("AgreementView", "pushCheck1:") && press("AgreementView", "pushCheck2:") &&
       press("AgreementView", "pushCheck3:");
  ok = ok && press("AgreementView", "pushAgree:") && expectMessage("didAgreedTerms", NULL, 5);
  ok = ok && expectTrue(!stateHas("\"AgreementView\""), "the terms are closed");
  /* The night-push consent travels with the next login. */
  return ok && signInAsGuest();
}

static bool screens(void) {
  bool ok = true;
  iosShowLoginPopup();
  ok = ok && waitForState("\"LoginView\"", 5) && press("LoginView", "pushLoginGuest:");
  ok = ok && expectMessage("didFinishedLogin", NULL, 8);
  iosShowSupportView();
  ok = ok && waitForState("\"SupportView\"", 5) && waitForState("CSCenter/menu.aspx", 5) &&
       waitForState("\"state\": \"loaded\"", 10);
  ok = ok && expectTrue(tolvex_headless_web_navigate("SupportView", "webviewMain", "close:") == 1,
                        "the page's close: link is refused as a navigation");
  ok = ok && expectTrue(!stateHas("\"SupportView\""), "its link closed the support page");
  iosShowLogoPopup(false);
  ok = ok && waitForState("\"LogoView\"", 5) && expectMessage("didFinishedShowLogo", NULL, 10);
  return ok && expectTrue(!stateHas("\"LogoView\""), "the logo is gone");
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: features_walkthrough SETTINGS banners|terms|screens\n");
    return 2;
  }
  if (!walkthroughStart(argv[1], true)) return 1;
  const char* story = argv[2];
  bool ok = false;
  if (strcmp(story, "banners") == 0) ok = banners();
  else if (strcmp(story, "terms") == 0) ok = terms();
  else if (strcmp(story, "screens") == 0) ok = screens();
  else printf("FAIL: unknown story %s\n", story);
  return walkthroughFinish(ok);
}
