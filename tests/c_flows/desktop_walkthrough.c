/* A game on the desktop host, through nothing but the C functions, against a
 * running tolvex-sandbox named by the settings file: a Google sign-in in the
 * system's browser (which the test plays), a push that comes over the
 * sandbox's push channel, then the sign-out.
 *   desktop_walkthrough SETTINGS
 * Prints one line per message received and then the log; exits 0 when every
 * step got what it waited for. */
#include <stdio.h>

#include "c_walkthrough.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: desktop_walkthrough SETTINGS\n");
    return 2;
  }
  if (!walkthroughStart(argv[1], false)) return 1;
  bool ok = expectTrue(iosLogin(TOLVEX_PLATFORM_GOOGLE) == TOLVEX_PLATFORM_GOOGLE, "iosLogin(Google) answers Google");
  ok = ok && expectMessage("didFinishedLogin", NULL, 60);
  /* The test sends it to the push token the login carried. */
  ok = ok && waitForLog("willPresentRemoteNotification : {\"aps\":{\"alert\":\"A gift\"}", 30);
  if (ok) iosLogout();
  ok = ok && expectMessage("didFinishedLogout", NULL, 10);
  return walkthroughFinish(ok);
}
