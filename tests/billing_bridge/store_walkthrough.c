/* A game's purchases through nothing but the C functions, on the headless
 * host's sandbox store, against a running tolvex-sandbox named by the
 * settings file:
 *   store_walkthrough SETTINGS buy        sign in, buy 100 gems, confirm: 0
 *   store_walkthrough SETTINGS cancel     buy the pass, cancel the payment: -2
 *   store_walkthrough SETTINGS unknown    sign in, buy a product the store does not sell: one -1
 *   store_walkthrough SETTINGS decline CODE [DESCRIPTION]
 *                                         sign in, have the store fail the next payment with
 *                                         this error, buy 100 gems, confirm: -1
 *   store_walkthrough SETTINGS interrupt  buy 100 gems, confirm, and end the process at once
 *   store_walkthrough SETTINGS resume EXPECTED
 *                                         sign in; the payment left unfinished ends in EXPECTED
 *   store_walkthrough SETTINGS retry      sign in, buy 100 gems: -1; sign in again: 0
 *   store_walkthrough SETTINGS fail       sign in, buy 100 gems: -1, and end with it unfinished
 * Prints one line per message received and then the log; exits 0 when every
 * step got the message it waited for. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_walkthrough.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

static bool signIn(void) {
  /* What a device answers the push registration with: the login need not wait for it. */
  static const unsigned char pushToken[] = {0x0d, 0x0e, 0x0a, 0x0d};
  tolvex_host_register_push_token(pushToken, (int)sizeof pushToken);
  return expectTrue(iosLogin(1000) == 1000, "iosLogin(1000) answers 1000") && expectMessage("didFinishedLogin", NULL, 8);
}

/* Asks for the product and presses the payment sheet's button. */
static bool pay(const char* product, const char* button) {
  iosPurchaseItem(product);
  return waitForState("\"StorePayment\"", 5) &&
         expectTrue(tolvex_headless_press("StorePayment", button) == 0, "press the payment sheet");
}

static bool run(const char* story, const char* expected, const char* description) {
  if (strcmp(story, "buy") == 0) {
    return signIn() && pay("com.example.gems100", "pushBuy:") && expectMessage("didFinishedBilling", "0", 8) &&
           expectTrue(!stateHas("\"StorePayment\""), "the sheet is closed") && expectNoMessage(0.5);
  }
  if (strcmp(story, "cancel") == 0) {
    return signIn() && pay("com.example.pass", "pushCancel:") && expectMessage("didFinishedBilling", "-2", 8) &&
           expectNoMessage(0.5);
  }
  if (strcmp(story, "unknown") == 0) {
    if (!signIn()) return false;
    iosPurchaseItem("com.example.gold");
    return expectMessage("didFinishedBilling", "-1", 8) && expectNoMessage(0.5) &&
           expectTrue(!stateHas("\"StorePayment\""), "no payment sheet");
  }
  if (strcmp(story, "decline") == 0 && expected != NULL) {
    return signIn() &&
           expectTrue(tolvex_headless_store_fail_next(atoi(expected), description) == 0, "fail the next payment") &&
           pay("com.example.gems100", "pushBuy:") && expectMessage("didFinishedBilling", "-1", 8) &&
           expectNoMessage(0.5);
  }
  if (strcmp(story, "interrupt") == 0) {
    /* The store has taken the payment; the process ends before it could tell the SDK. */
    if (signIn() && pay("com.example.gems100", "pushBuy:")) _Exit(0);
    return false;
  }
  if (strcmp(story, "retry") == 0) {
    /* The check fails; the next sign-in checks it again. */
    return signIn() && pay("com.example.gems100", "pushBuy:") && expectMessage("didFinishedBilling", "-1", 15) &&
           expectTrue(stateHas("\"purchased\""), "the paid purchase is still in the store's queue") && signIn() &&
           expectMessage("didFinishedBilling", "0", 8) && expectNoMessage(0.5) &&
           expectTrue(!stateHas("\"purchased\""), "the purchase is finished");
  }
  if (strcmp(story, "fail") == 0) {
    /* The check fails and the game ends: the paid purchase waits for the next start. */
    return signIn() && pay("com.example.gems100", "pushBuy:") && expectMessage("didFinishedBilling", "-1", 15) &&
           expectTrue(stateHas("\"purchased\""), "the paid purchase is still in the store's queue");
  }
  if (strcmp(story, "resume") == 0 && expected != NULL) {
    return expectTrue(stateHas("\"purchased\""), "the payment left unfinished is in the store's queue") && signIn() &&
           expectMessage("didFinishedBilling", expected, 8) && expectNoMessage(0.5);
  }
  printf("FAIL: unknown story %s\n", story);
  return false;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: store_walkthrough SETTINGS buy|cancel|unknown|decline CODE [DESCRIPTION]|interrupt|resume "
            "EXPECTED|retry|fail\n");
    return 2;
  }
  if (!walkthroughStart(argv[1], true)) return 1;
  return walkthroughFinish(run(argv[2], argc > 3 ? argv[3] : NULL, argc > 4 ? argv[4] : NULL));
}
