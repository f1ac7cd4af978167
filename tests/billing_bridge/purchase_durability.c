/* A game that buys through the C functions alone and keeps a ledger of what
 * it was told, for the tests that kill it at any point of a purchase:
 *   purchase_durability SETTINGS LEDGER LOCK buy|settle
 * It signs in as a guest; "buy" buys 100 gems once, "settle" buys nothing;
 * either ends, with status 0, once the store's queue holds no paid purchase
 * any more (each one checked and its outcome taken by the game).
 *
 * Each billing message is written to the ledger ("didFinishedBilling 0") by
 * the handler while it holds an flock on LOCK, kept until the tick that
 * called the handler has returned, by when the SDK has recorded that the game
 * took the message. A test that takes the same lock before it kills the game
 * never kills it between its ledger line and that record: the one window in
 * which a kill may tell a success twice.
 *
 * Prints "signed-in", "paid" and "told CODE" as they happen. */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

#define MAX_WAIT_DESCRIPTORS 64
#define LONGEST_WAIT_MS 20
#define RUN_SECONDS 30

static int ledger = -1;
static int lock = -1;
static bool holdingLock = false;
static bool signedIn = false;
static bool loginFailed = false;

static void onMessage(const char* object, const char* method, const char* text, void* context) {
  (void)object;
  (void)context;
  if (strcmp(method, "didFinishedLogin") == 0) {
    signedIn = true;
    printf("signed-in\n");
  } else if (strcmp(method, "didFailedLogin") == 0) {
    loginFailed = true;
  } else if (strcmp(method, "didFinishedBilling") == 0) {
    if (!holdingLock) holdingLock = flock(lock, LOCK_EX) == 0;
    char line[64];
    const int length = snprintf(line, sizeof line, "didFinishedBilling %s\n", text);
    if (write(ledger, line, (size_t)length) != length) perror("ledger");
    printf("told %s\n", text);
  }
}

static bool stateHas(const char* part) {
  char* state = tolvex_headless_state();
  const bool found = state != NULL && strstr(state, part) != NULL;
  free(state);
  return found;
}

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Sleeps on the SDK's descriptors until something is due, briefly at most. */
static void waitForWork(void) {
  struct pollfd descriptors[MAX_WAIT_DESCRIPTORS];
  int timeout = LONGEST_WAIT_MS;
  int count = tolvex_host_wait_set(descriptors, MAX_WAIT_DESCRIPTORS, &timeout);
  if (count > MAX_WAIT_DESCRIPTORS) count = MAX_WAIT_DESCRIPTORS;
  if (timeout < 0 || timeout > LONGEST_WAIT_MS) timeout = LONGEST_WAIT_MS;
  poll(descriptors, count > 0 ? (nfds_t)count : 0, timeout);
}

int main(int argc, char** argv) {
  if (argc != 5 || (strcmp(argv[4], "buy") != 0 && strcmp(argv[4], "settle") != 0)) {
    fprintf(stderr, "usage: purchase_durability SETTINGS LEDGER LOCK buy|settle\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  const bool buy = strcmp(argv[4], "buy") == 0;
  ledger = open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  lock = open(argv[3], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (ledger < 0 || lock < 0 || tolvex_host_start(argv[1], 1) != TOLVEX_HOST_STARTED) return 1;
  tolvex_host_set_message_handler(onMessage, NULL);
  iosSetGameRootViewController();
  iosInitSDK("10001", -1);
  /* What a device answers the registration with: the login need not wait for it. */
  static const unsigned char pushToken[] = {0x0d, 0x0e, 0x0a, 0x0d};
  tolvex_host_register_push_token(pushToken, (int)sizeof pushToken);
  iosLogin(1000);

  bool asked = false;
  bool paid = false;
  for (const double end = seconds() + RUN_SECONDS; seconds() < end;) {
    tolvex_host_tick();
    if (holdingLock) {
      flock(lock, LOCK_UN);
      holdingLock = false;
    }
    if (loginFailed) return 1;
    if (signedIn && buy && !asked) {
      iosPurchaseItem("com.example.gems100");
      asked = true;
    }
    if (asked && !paid && stateHas("\"StorePayment\"") && tolvex_headless_press("StorePayment", "pushBuy:") == 0) {
      paid = true;
      printf("paid\n");
    }
    if (signedIn && (!buy || paid) && !stateHas("\"purchased\"")) return 0;
    waitForWork();
  }
  fprintf(stderr, "purchase_durability: not settled within %d s\n", RUN_SECONDS);
  return 1;
}
