/* Signs in as a guest on the desktop host through the C functions and prints
 * the messages the SDK sends to the game. Settings come from $TOLVEX_SETTINGS. */
#include <stdio.h>
#include <string.h>

#include <tolvex/tolvex_bridge.h>
#include <tolvex/tolvex_host.h>

static int outcome = -1; /* -1 while waiting, then 0 signed in, 1 failed */

static void on_message(const char* object, const char* method, const char* text, void* context) {
  (void)context;
  printf("%s.%s(\"%s\")\n", object, method, text);
  if (strcmp(method, "didFinishedLogin") == 0) outcome = 0;
  if (strcmp(method, "didFailedLogin") == 0) outcome = 1;
}

int main(void) {
  int result = tolvex_host_start(NULL, 0);
  int frame;
  if (result != TOLVEX_HOST_STARTED) {
    fprintf(stderr, "the SDK did not start: %s\n", tolvex_result_text(result));
    return 1;
  }
  tolvex_host_set_message_handler(on_message, NULL);
  iosSetGameRootViewController();
  iosInitSDK("10001", TOLVEX_MODE_ALPHA);
  iosLogin(TOLVEX_PLATFORM_GUEST);
  /* The game's frame loop: pump the SDK once a frame. */
  for (frame = 0; outcome < 0 && frame < 15 * 60; ++frame) tolvex_host_run_for(1.0 / 60);
  return outcome == 0 ? 0 : 1;
}
