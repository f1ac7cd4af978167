/* Signs in as a guest on the desktop host through the C functions and prints
 * the messages the SDK sends to the game. Settings come from $TOLVEX_SETTINGS.
 * With --headless it runs on the headless host and, once signed in, shows the
 * SDK's login screen and prints the screens a person would see. */
#include <stdio.h>
#include <stdlib.h>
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

int main(int argc, char** argv) {
  const int headless = argc > 1 && strcmp(argv[1], "--headless") == 0;
  int result = tolvex_host_start(NULL, headless);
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
  if (outcome == 0 && headless) {
    char* state;
    iosShowLoginPopup();
    tolvex_host_run_for(0.5);
    state = tolvex_headless_state();
    /* The screens a person would see, with their controls. */
    if (state && strstr(state, "\"LoginView\"")) printf("presented LoginView\n");
    free(state);
  }
  return outcome == 0 ? 0 : 1;
}
