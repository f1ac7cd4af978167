/* An SDL2 game loop with the SDK's real screens: the SDK's login screen, a
 * banner and the store's payment sheet, drawn by the desktop host in a window
 * of their own over the game's window. The game draws three buttons:
 *   Sign in (key L)  shows the SDK's login screen
 *   Banner  (key B)  shows the banners of the placement "login"
 *   Buy     (key P)  buys the product given as the first argument
 * and prints each message the SDK sends. Settings come from $TOLVEX_SETTINGS. */
#include <poll.h>
#include <stdio.h>
#include <string.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <tolvex/tolvex_bridge.h>
#include <tolvex/tolvex_host.h>

enum { WIDTH = 800, HEIGHT = 600, BUTTONS = 3 };

static const SDL_Rect buttons[BUTTONS] = {{100, 260, 160, 80}, {320, 260, 160, 80}, {540, 260, 160, 80}};
static int done[BUTTONS]; /* signed in, banner finished, purchase verified */
static const char* product = "org.tolvex.sample.crystals.100";

static void on_message(const char* object, const char* method, const char* text, void* context) {
  (void)context;
  printf("%s.%s(\"%s\")\n", object, method, text);
  fflush(stdout);
  if (strcmp(method, "didFinishedLogin") == 0) done[0] = 1;
  if (strcmp(method, "didFinishedBanner") == 0) done[1] = 1;
  if (strcmp(method, "didFinishedBilling") == 0 && strcmp(text, "0") == 0) done[2] = 1;
}

static void press(int button) {
  if (button == 0) iosShowLoginPopup();
  if (button == 1) iosShowBanner("login");
  if (button == 2) iosPurchaseItem(product);
}

static void draw(SDL_Renderer* renderer) {
  int i;
  SDL_SetRenderDrawColor(renderer, 24, 32, 48, 255);
  SDL_RenderClear(renderer);
  for (i = 0; i < BUTTONS; ++i) {
    if (done[i]) {
      SDL_SetRenderDrawColor(renderer, 60, 180, 90, 255);
    } else {
      SDL_SetRenderDrawColor(renderer, 70, 110, 200, 255);
    }
    SDL_RenderFillRect(renderer, &buttons[i]);
  }
  SDL_RenderPresent(renderer);
}

/* Sleeps until the SDK or the window system has something, a frame at most. */
static void wait_for_work(int display_fd) {
  struct pollfd descriptors[64];
  int timeout = 16;
  int count = tolvex_host_wait_set(descriptors, 63, &timeout);
  if (count < 0 || count > 63) count = 0;
  if (timeout < 0 || timeout > 16) timeout = 16;
  if (display_fd >= 0) {
    descriptors[count].fd = display_fd;
    descriptors[count].events = POLLIN;
    descriptors[count].revents = 0;
    ++count;
  }
  poll(descriptors, (nfds_t)count, timeout);
}

int main(int argc, char** argv) {
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_SysWMinfo info;
  int display_fd = -1;
  int running = 1;
  int result;

  if (argc > 1) product = argv[1];
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  window = SDL_CreateWindow("Tolvex SDL2 example", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_SHOWN);
  renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : NULL;
  if (!renderer) {
    fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }

  result = tolvex_host_start(NULL, 0);
  if (result != TOLVEX_HOST_STARTED) {
    fprintf(stderr, "the SDK did not start: %s\n", tolvex_result_text(result));
    return 1;
  }
  /* The SDK's screens sit over this window. */
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    tolvex_host_set_game_window("x11", (unsigned long long)info.info.x11.window);
    display_fd = ConnectionNumber(info.info.x11.display);
  }
  tolvex_host_set_message_handler(on_message, NULL);
  iosSetGameRootViewController();
  iosInitSDK("10001", TOLVEX_MODE_ALPHA);
  printf("ready\n");
  fflush(stdout);

  while (running) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) running = 0;
      if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_l) press(0);
        if (event.key.keysym.sym == SDLK_b) press(1);
        if (event.key.keysym.sym == SDLK_p) press(2);
        if (event.key.keysym.sym == SDLK_ESCAPE) running = 0;
      }
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        SDL_Point point;
        int i;
        point.x = event.button.x;
        point.y = event.button.y;
        for (i = 0; i < BUTTONS; ++i) {
          if (SDL_PointInRect(&point, &buttons[i])) press(i);
        }
      }
    }
    tolvex_host_tick(); /* the SDK's timers, network, screens and messages */
    draw(renderer);
    wait_for_work(display_fd);
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
