/*
 * Records the messages the host hands to its handler and lets a walk-through check them in arrival
 * order. onMessage appends to two parallel arrays, and expectMessage and expectNoMessage compare
 * receivedCount with consumed, the index of the next unread entry. The waiting checks run the host
 * in short steps between looks at its state or log. walkthroughStart has to come first, because it
 * installs the handler.
 */
#include "c_walkthrough.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

#define MAX_MESSAGES 256
#define PUMP_SECONDS 0.05

/* Entry i of both arrays is one message; each string keeps at most 63 characters, so a longer
   expected one cannot match. */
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

bool walkthroughStart(const char* settingsPath, bool headless) {
  /* Line buffering makes each line appear at once even when stdout is a pipe. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (tolvex_host_start(settingsPath, headless ? 1 : 0) != TOLVEX_HOST_STARTED) {
    printf("FAIL: tolvex_host_start\n");
    return false;
  }
  /* The handler goes in before the SDK calls so that messages they cause are recorded too. */
  tolvex_host_set_message_handler(onMessage, NULL);
  iosSetGameRootViewController();
  iosInitSDK("10001", -1);
  return true;
}

int walkthroughFinish(bool ok) {
  char* log = tolvex_host_log_text();
  printf("---- log ----\n%s", log ? log : "");
  free(log);
  return ok ? 0 : 1;
}

bool expectMessage(const char* method, const char* text, double timeoutSeconds) {
  /* An unread message ends the wait before any pumping; the timeout counts pumped steps, so 0.2 s
     is about four. */
  for (double waited = 0; waited < timeoutSeconds && consumed == receivedCount; waited += PUMP_SECONDS) {
    tolvex_host_run_for(PUMP_SECONDS);
  }
  if (consumed == receivedCount) {
    printf("FAIL: no %s within %.1f s\n", method, timeoutSeconds);
    return false;
  }
  /* A mismatch uses up the message as well, so the next check looks at the one after it. */
  const int at = consumed++;
  if (strcmp(received[at], method) != 0 || (text != NULL && strcmp(receivedText[at], text) != 0)) {
    printf("FAIL: expected %s(%s), got %s(%s)\n", method, text ? text : "", received[at], receivedText[at]);
    return false;
  }
  return true;
}

bool expectNoMessage(double seconds) {
  tolvex_host_run_for(seconds);
  if (consumed == receivedCount) return true;
  printf("FAIL: unexpected %s(%s)\n", received[consumed], receivedText[consumed]);
  return false;
}

bool expectTrue(bool condition, const char* what) {
  if (!condition) printf("FAIL: %s\n", what);
  return condition;
}

/* Takes ownership of the text and frees it; NULL counts as not found. */
static bool textHas(char* text, const char* part) {
  const bool found = text != NULL && strstr(text, part) != NULL;
  free(text);
  return found;
}

bool stateHas(const char* text) { return textHas(tolvex_headless_state(), text); }

bool userHas(const char* text) { return textHas(iosGetUser(), text); }

static bool pumpUntilFound(char* (*read)(void), const char* text, double timeoutSeconds, const char* where) {
  for (double waited = 0; waited <= timeoutSeconds; waited += PUMP_SECONDS) {
    if (textHas(read(), text)) return true;
    tolvex_host_run_for(PUMP_SECONDS);
  }
  printf("FAIL: %s never showed %s\n", where, text);
  return false;
}

bool waitForState(const char* text, double timeoutSeconds) {
  return pumpUntilFound(tolvex_headless_state, text, timeoutSeconds, "the headless state");
}

bool waitForLog(const char* text, double timeoutSeconds) {
  return pumpUntilFound(tolvex_host_log_text, text, timeoutSeconds, "the log");
}
