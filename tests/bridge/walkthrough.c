/* A game's walk through the SDK using nothing but the C functions, against a
 * running tolvex-sandbox named by the settings file.
 *   walkthrough SETTINGS first FACEBOOK_TOKEN   sign in every way, link, restore
 *   walkthrough SETTINGS restart                automatic login, then sign out
 * Prints one line per message received; exits 0 when every step got the
 * message it waited for. */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

#define MAX_MESSAGES 256

static char received[MAX_MESSAGES][64];
static char receivedText[MAX_MESSAGES][64];
static int receivedCount = 0;
static int consumed = 0;

static void onMessage(const char* object, const char* method, const char* text, void* context) {
  (void)context;
  printf("message %s.%s(%s)\n", object, method, text);
  if (strcmp(object, "TolvexListener") != 0 || receivedCount == MAX_MESSAGES) return;
  snprintf(received[receivedCount], sizeof received[0], "%s", method);
  snprintf(receivedText[receivedCount], sizeof receivedText[0], "%s", text);
  ++receivedCount;
}

/* Pumps until the next unread message arrives; fails unless it is the expected one. */
static bool expectMessage(const char* method, double timeoutSeconds) {
  for (double waited = 0; waited < timeoutSeconds && consumed == receivedCount; waited += 0.05) {
    tolvex_host_run_for(0.05);
  }
  if (consumed == receivedCount) {
    printf("FAIL: no %s within %.1f s\n", method, timeoutSeconds);
    return false;
  }
  const char* got = received[consumed++];
  if (strcmp(got, method) != 0) {
    printf("FAIL: expected %s, got %s(%s)\n", method, got, receivedText[consumed - 1]);
    return false;
  }
  return true;
}

static bool expectTrue(bool condition, const char* what) {
  if (!condition) printf("FAIL: %s\n", what);
  return condition;
}

/* Pumps until the headless state mentions the text. */
static bool waitForState(const char* text, double timeoutSeconds) {
  for (double waited = 0; waited <= timeoutSeconds; waited += 0.05) {
    char* state = tolvex_headless_state();
    const bool found = state != NULL && strstr(state, text) != NULL;
    free(state);
    if (found) return true;
    tolvex_host_run_for(0.05);
  }
  printf("FAIL: the headless state never showed %s\n", text);
  return false;
}

static bool userHas(const char* member) {
  char* user = iosGetUser();
  const bool has = user != NULL && strstr(user, member) != NULL;
  free(user);
  return has;
}

static const char* kGoogleProfile =
    "{\"userID\": \"200000000000000000001\", \"name\": \"Google Player\", \"email\": \"gplayer@example.test\","
    " \"accessToken\": \"google-access-walkthrough\", \"refreshToken\": \"google-refresh-walkthrough\"}";

static bool firstRun(const char* facebookToken) {
  bool ok = true;
  /* Guest, before the push token arrived: the login waits two seconds for it. */
  ok = ok && expectTrue(iosLogin(1000) == 1000, "iosLogin(1000) answers 1000");
  ok = ok && expectMessage("didFinishedLogin", 6) && expectTrue(userHas("\"provider\": \"1\""), "guest record");

  /* Guest again, now with a push token. */
  const unsigned char token[4] = {0xde, 0xad, 0xbe, 0xef};
  tolvex_host_register_push_token(token, 4);
  ok = ok && expectTrue(userHas("deadbeef"), "push token in the record");
  ok = ok && expectTrue(iosLogin(1000) == 1000, "second guest login") && expectMessage("didFinishedLogin", 6);

  /* Facebook: the sign-in waits for the person, then the profile comes from Graph. */
  ok = ok && expectTrue(iosLogin(0) == 0, "iosLogin(0) answers 0") && waitForState("\"facebook\"", 5);
  char profile[512];
  snprintf(profile, sizeof profile, "{\"accessToken\": \"%s\"}", facebookToken);
  ok = ok && expectTrue(tolvex_headless_signin_finish("facebook", "success", profile) == 0, "finish facebook");
  ok = ok && expectMessage("didFinishedLogin", 6) && expectTrue(userHas("\"provider\": \"3\""), "facebook record");

  /* Check whether a Google identity is linked, then link it from the dialog. */
  ok = ok && expectTrue(iosLoginForLink(1, true) == 1, "check-link google") && waitForState("\"google\"", 5);
  ok = ok && expectTrue(tolvex_headless_signin_finish("google", "success", kGoogleProfile) == 0, "finish google");
  ok = ok && expectMessage("didFinishedLoginForLink", 6);
  iosShowLinkResult();
  ok = ok && waitForState("\xEC\x98\x88", 2) && expectTrue(tolvex_headless_alert_press("\xEC\x98\x88") == 0, "press yes");
  ok = ok && waitForState("\"google\"", 5);
  ok = ok && expectTrue(tolvex_headless_signin_finish("google", "success", kGoogleProfile) == 0, "finish google link");
  ok = ok && expectMessage("didFinishedLogin", 6);

  /* The account now lists both identities; restoring the snapshot refreshes them. */
  iosGetAccountLinkStatus();
  ok = ok && expectMessage("didFinishedGetAccountLinkStatus", 6);
  ok = ok && expectTrue(userHas("facebookID") && userHas("googlePlusID"), "both identities linked");
  iosRestoreLogin();
  ok = ok && expectMessage("didFinishedGetAccountLinkStatus", 6);
  return ok;
}

static bool restartRun(void) {
  bool ok = true;
  /* The cached platform is Google: the automatic login signs in with it again. */
  ok = ok && expectTrue(iosLogin(10000) == 1, "automatic login chooses Google") && waitForState("\"google\"", 6);
  ok = ok && expectTrue(tolvex_headless_signin_finish("google", "success", kGoogleProfile) == 0, "finish google");
  ok = ok && expectMessage("didFinishedLogin", 6);
  ok = ok && expectTrue(iosLogout(), "iosLogout answers true") && expectMessage("didFinishedLogout", 6);
  ok = ok && expectTrue(!userHas("platformUID"), "record cleared after sign-out");
  tolvex_host_will_terminate();
  ok = ok && expectMessage("didTerminateApp", 2);
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: walkthrough SETTINGS first FACEBOOK_TOKEN | restart\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (tolvex_host_start(argv[1], 1) != 0) {
    printf("FAIL: tolvex_host_start\n");
    return 1;
  }
  tolvex_host_set_message_handler(onMessage, NULL);
  iosSetGameRootViewController();
  iosInitSDK("10001", -1);
  const bool ok = strcmp(argv[2], "first") == 0 ? (argc > 3 && firstRun(argv[3])) : restartRun();
  char* log = tolvex_host_log_text();
  printf("---- log ----\n%s", log ? log : "");
  free(log);
  return ok ? 0 : 1;
}
