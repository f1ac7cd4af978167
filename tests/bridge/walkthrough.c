/* A game's walk through the SDK using nothing but the C functions, against a
 * running tolvex-sandbox named by the settings file.
 *   walkthrough SETTINGS first FACEBOOK_TOKEN   sign in every way, link, restore
 *   walkthrough SETTINGS restart                automatic login, then sign out
 * Prints one line per message received; exits 0 when every step got the
 * message it waited for. */
#include <stdio.h>
#include <string.h>

#include "c_walkthrough.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

static const char* kGoogleProfile =
    "{\"userID\": \"200000000000000000001\", \"name\": \"Google Player\", \"email\": \"gplayer@example.test\","
    " \"accessToken\": \"google-access-walkthrough\", \"refreshToken\": \"google-refresh-walkthrough\"}";

static bool firstRun(const char* facebookToken) {
  bool ok = true;
  /* Guest, with the device's push token withheld: the login waits two seconds for it. */
  ok = ok && expectTrue(tolvex_headless_set_push_token(NULL, 0) == 0, "withhold the push token");
  ok = ok && expectTrue(iosLogin(1000) == 1000, "iosLogin(1000) answers 1000");
  ok = ok && expectMessage("didFinishedLogin", NULL, 6) && expectTrue(userHas("\"provider\": \"1\""), "guest record");

  /* Guest again, now with a push token. */
  const unsigned char token[4] = {0xde, 0xad, 0xbe, 0xef};
  tolvex_host_register_push_token(token, 4);
  ok = ok && expectTrue(userHas("deadbeef"), "push token in the record");
  ok = ok && expectTrue(iosLogin(1000) == 1000, "second guest login") && expectMessage("didFinishedLogin", NULL, 6);

  /* Facebook: the sign-in waits for the person, then the profile comes from Graph. */
  ok = ok && expectTrue(iosLogin(0) == 0, "iosLogin(0) answers 0") && waitForState("\"facebook\"", 5);
  char profile[512];
  snprintf(profile, sizeof profile, "{\"accessToken\": \"%s\"}", facebookToken);
  ok = ok && expectTrue(tolvex_headless_signin_finish("facebook", "success", profile) == 0, "finish facebook");
  ok = ok && expectMessage("didFinishedLogin", NULL, 6) && expectTrue(userHas("\"provider\": \"3\""), "facebook record");

  /* Check whether a Google identity is linked, then link it from the dialog. */
  ok = ok && expectTrue(iosLoginForLink(1, true) == 1, "check-link google") && waitForState("\"google\"", 5);
  ok = ok && expectTrue(tolvex_headless_signin_finish("google", "success", kGoogleProfile) == 0, "finish google");
  ok = ok && expectMessage("didFinishedLoginForLink", NULL, 6);
  iosShowLinkResult();
  ok = ok && waitForState("\xEC\x98\x88", 2) && expectTrue(tolvex_headless_alert_press("\xEC\x98\x88") == 0, "press yes");
  ok = ok && waitForState("\"google\"", 5);
  ok = ok && expectTrue(tolvex_headless_signin_finish("google", "success", kGoogleProfile) == 0, "finish google link");
  ok = ok && expectMessage("didFinishedLogin", NULL, 6);

  /* The account now lists both identities; restoring the snapshot refreshes them. */
  iosGetAccountLinkStatus();
  ok = ok && expectMessage("didFinishedGetAccountLinkStatus", NULL, 6);
  ok = ok && expectTrue(userHas("facebookID") && userHas("googlePlusID"), "both identities linked");
  iosRestoreLogin();
  ok = ok && expectMessage("didFinishedGetAccountLinkStatus", NULL, 6);
  return ok;
}

static bool restartRun(void) {
  bool ok = true;
  /* The cached platform is Google: the automatic login signs in with it again. */
  ok = ok && expectTrue(iosLogin(10000) == 1, "automatic login chooses Google") && waitForState("\"google\"", 6);
  ok = ok && expectTrue(tolvex_headless_signin_finish("google", "success", kGoogleProfile) == 0, "finish google");
  ok = ok && expectMessage("didFinishedLogin", NULL, 6);
  ok = ok && expectTrue(iosLogout(), "iosLogout answers true") && expectMessage("didFinishedLogout", NULL, 6);
  ok = ok && expectTrue(!userHas("platformUID"), "record cleared after sign-out");
  tolvex_host_will_terminate();
  ok = ok && expectMessage("didTerminateApp", NULL, 2);
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: walkthrough SETTINGS first FACEBOOK_TOKEN | restart\n");
    return 2;
  }
  if (!walkthroughStart(argv[1], true)) return 1;
  return walkthroughFinish(strcmp(argv[2], "first") == 0 ? (argc > 3 && firstRun(argv[3])) : restartRun());
}
