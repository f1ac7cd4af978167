/* A game's purchases through nothing but the C functions, on the headless
 * host's sandbox store, against a running tolvex-sandbox named by the
 * settings file:
 *   store_walkthrough SETTINGS buy        sign in, buy 100 gems, confirm: 0
 *   store_walkthrough SETTINGS cancel     buy the pass, cancel the payment: -2
 *   store_walkthrough SETTINGS unknown    buy a product the store does not sell: one -1
 *   store_walkthrough SETTINGS interrupt  buy 100 gems, confirm, and end the process at once
 *   store_walkthrough SETTINGS resume EXPECTED
 *                                         sign in; the payment left unfinished ends in EXPECTED
 * Prints one line per message received and then the log; exits 0 when every
 * step got the message it waited for. */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

#define MAX_MESSAGES 64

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

/* Pumps until the next unread message arrives; fails unless it is the
 * expected one with the expected text (NULL: any text). */
static bool expectMessage(const char* method, const char* text, double timeoutSeconds) {
  for (double waited = 0; waited < timeoutSeconds && consumed == receivedCount; waited += 0.05) {
    tolvex_host_run_for(0.05);
  }
  if (consumed == receivedCount) {
    printf("FAIL: no %s within %.1f s\n", method, timeoutSeconds);
    return false;
  }
  const int at = consumed++;
  if (strcmp(received[at], method) != 0 || (text != NULL && strcmp(receivedText[at], text) != 0)) {
    printf("FAIL: expected %s(%s), got %s(%s)\n", method, text ? text : "", received[at], receivedText[at]);
    return false;
  }
  return true;
}

/* Pumps for a while; fails if any message arrives meanwhile. */
static bool expectNoMessage(double seconds) {
  tolvex_host_run_for(seconds);
  if (consumed == receivedCount) return true;
  printf("FAIL: unexpected %s(%s)\n", received[consumed], receivedText[consumed]);
  return false;
}

static bool expectTrue(bool condition, const char* what) {
  if (!condition) printf("FAIL: %s\n", what);
  return condition;
}

static bool stateHas(const char* text) {
  char* state = tolvex_headless_state();
  const bool found = state != NULL && strstr(state, text) != NULL;
  free(state);
  return found;
}

/* Pumps until the headless state mentions the text. */
static bool waitForState(const char* text, double timeoutSeconds) {
  for (double waited = 0; waited <= timeoutSeconds; waited += 0.05) {
    if (stateHas(text)) return true;
    tolvex_host_run_for(0.05);
  }
  printf("FAIL: the headless state never showed %s\n", text);
  return false;
}

static bool signIn(void) {
  /* No push token on this host: the login waits two seconds for one. */
  return expectTrue(iosLogin(1000) == 1000, "iosLogin(1000) answers 1000") && expectMessage("didFinishedLogin", NULL, 8);
}

/* Asks for the product and presses the payment sheet's button. */
static bool pay(const char* product, const char* button) {
  iosPurchaseItem(product);
  return waitForState("\"StorePayment\"", 5) &&
         expectTrue(tolvex_headless_press("StorePayment", button) == 0, "press the payment sheet");
}

static bool run(const char* story, const char* expected) {
  if (strcmp(story, "buy") == 0) {
    return signIn() && pay("com.example.gems100", "pushBuy:") && expectMessage("didFinishedBilling", "0", 8) &&
           expectTrue(!stateHas("\"StorePayment\""), "the sheet is closed") && expectNoMessage(0.5);
  }
  if (strcmp(story, "cancel") == 0) {
    return signIn() && pay("com.example.pass", "pushCancel:") && expectMessage("didFinishedBilling", "-2", 8) &&
           expectNoMessage(0.5);
  }
  if (strcmp(story, "unknown") == 0) {
    iosPurchaseItem("com.example.gold");
    return expectMessage("didFinishedBilling", "-1", 8) && expectNoMessage(0.5) &&
           expectTrue(!stateHas("\"StorePayment\""), "no payment sheet");
  }
  if (strcmp(story, "interrupt") == 0) {
    /* The store has taken the payment; the process ends before it could tell the SDK. */
    if (signIn() && pay("com.example.gems100", "pushBuy:")) _Exit(0);
    return false;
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
    fprintf(stderr, "usage: store_walkthrough SETTINGS buy|cancel|unknown|interrupt|resume EXPECTED\n");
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
  const bool ok = run(argv[2], argc > 3 ? argv[3] : NULL);
  char* log = tolvex_host_log_text();
  printf("---- log ----\n%s", log ? log : "");
  free(log);
  return ok ? 0 : 1;
}
