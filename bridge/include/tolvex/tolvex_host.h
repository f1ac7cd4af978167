#ifndef TOLVEX_HOST_H
#define TOLVEX_HOST_H

/** @file
 * Embeds the SDK in any engine: start a host, pump it once a frame, receive
 * the SDK's messages, and pass the application's events in. Returned texts
 * are heap copies the caller releases with free(). Thread: call every
 * function from one thread, the engine's main thread; messages, timers and
 * screens run on it too, inside tolvex_host_tick and tolvex_host_run_for. */

#include "tolvex/tolvex_events.h"
#include "tolvex/tolvex_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/** What tolvex_host_start answers. */
enum {
  TOLVEX_HOST_STARTED = 0,
  TOLVEX_HOST_BAD_SETTINGS = 1,
  TOLVEX_HOST_ALREADY_STARTED = 2,
  TOLVEX_HOST_NO_HOST = 3,
  /** dataDir (or the XDG folders) cannot be written: every run would be a new device. */
  TOLVEX_HOST_DATA_UNWRITABLE = 4,
  /** No usable screen definitions (Views.json) where the SDK looked:
   * tolvex_result_text names the folders. */
  TOLVEX_HOST_NO_RESOURCES = 5
};

/** What a TOLVEX_HOST_* result means, in a few words; a static text. */
TOLVEX_EXPORT const char* tolvex_result_text(int result);

/** Sets a setting (a key of the settings file, see the README) for
 * tolvex_host_start, over the settings file's value. 0 when taken; 1 for an
 * unknown key, an "appId" that is no plain name, or a host already started. */
TOLVEX_EXPORT int tolvex_host_set_setting(const char* key, const char* value);

/** The game's own window, for the desktop host's screens when the game is not
 * GTK: they are drawn in a window of their own, shown only while a screen or
 * an alert is up, transient for this window and placed and sized over it.
 * kind "x11" with the X window id (SDL_GetWindowWMInfo's info.x11.window).
 * Before or after the start; 0 when the screens' window sits over it, 1
 * otherwise (another window system, no such screens, not started yet: it is
 * kept for the start). */
TOLVEX_EXPORT int tolvex_host_set_game_window(const char* kind, unsigned long long handle);

/** The engine's message call: object "TolvexListener", method = the event's
 * name, one text argument ("" when the event has none). The methods are those
 * of TOLVEX_LISTENER_MESSAGES (tolvex/tolvex_events.h). */
typedef void (*tolvex_message_handler)(const char* object, const char* method, const char* text, void* context);

/** Loads the settings file (null or "": $TOLVEX_SETTINGS, else the built-in
 * defaults), starts the headless host (headless != 0) or the desktop host, and
 * runs the launch hook. A TOLVEX_HOST_* result; on failure the reason is
 * also written to stderr and to the log. */
TOLVEX_EXPORT int tolvex_host_start(const char* settings_path, int headless);
/** Like tolvex_host_start, for an application the user launched by opening a
 * remote notification: payload_json (a JSON object, {"linktype": "app",
 * "linkurl": "..."} say) is in the launch options, and is routed as an
 * opened notification once the game has initialised the SDK (iosInitSDK). A
 * payload that is not a JSON object is logged and left out. (Started with
 * tolvex_host_start, the desktop host reads the payload from
 * $TOLVEX_LAUNCH_NOTIFICATION instead.) */
TOLVEX_EXPORT int tolvex_host_start_with_notification(const char* settings_path, int headless,
                                                      const char* payload_json);
/** Messages are queued and handed to the handler during tolvex_host_tick and
 * tolvex_host_run_for, in order; never inside an SDK call. */
TOLVEX_EXPORT void tolvex_host_set_message_handler(tolvex_message_handler handler, void* context);
/** Runs what is due; never blocks. */
TOLVEX_EXPORT void tolvex_host_tick(void);
/** Pumps the run loop and the network for that many seconds, then returns. */
TOLVEX_EXPORT void tolvex_host_run_for(double seconds);
/** The SDK log's lines as one text (heap copy: free() it); null on failure. */
TOLVEX_EXPORT char* tolvex_host_log_text(void);

/** For an engine whose own loop sleeps (GLib's, SDL's) instead of pumping a
 * frame at a time, one function per system. Each fills up to `capacity`
 * entries with what the host waits on and answers how many there are (more
 * than `capacity`: call again with room; -1 before the start). `*timeout_ms`
 * (when given) is how long until something falls due: -1 nothing scheduled,
 * 0 work or messages are waiting. Sleep on both, then call tolvex_host_tick. */
#ifdef _WIN32
/** Windows only: the HANDLEs (as void*) to wait on, any one signalled
 * (WaitForMultipleObjects, MsgWaitForMultipleObjects). They stay valid until
 * the next tolvex_host_tick. At most 63, so MsgWaitForMultipleObjects takes
 * them all; when more would be needed, `*timeout_ms` is a few milliseconds. */
TOLVEX_EXPORT int tolvex_host_wait_handles(void** handles, int capacity, int* timeout_ms);
#else
struct pollfd;
/** POSIX systems only: the descriptors and their events, for poll(2). */
TOLVEX_EXPORT int tolvex_host_wait_set(struct pollfd* descriptors, int capacity, int* timeout_ms);
#endif

/** An address was opened into the application (a sign-in redirect, say): routed to the sign-in client it belongs to. */
TOLVEX_EXPORT void tolvex_host_open_url(const char* url);
/** The system's push registration answered with this device token (the
 * desktop host's push channel and the headless host do this themselves; on the
 * headless host this becomes its token); null or no bytes: ignored. */
TOLVEX_EXPORT void tolvex_host_register_push_token(const unsigned char* bytes, int length);
/** A remote notification arrived: payload_json is its payload, a JSON object
 * ({"linktype": "app" or "web", "linkurl": "..."} is routed while the
 * application is not active); anything else is logged and dropped. */
TOLVEX_EXPORT void tolvex_host_receive_notification(const char* payload_json);
/** The application went to the background. */
TOLVEX_EXPORT void tolvex_host_enter_background(void);
/** The application came back to the foreground and is active (a second later, as on a phone). */
TOLVEX_EXPORT void tolvex_host_enter_foreground(void);
/** The application is about to end: "didTerminateApp" is sent. */
TOLVEX_EXPORT void tolvex_host_will_terminate(void);

/** @name Driving the headless host as a person would. Each returns 0 when it acted
 * and non-zero when there was nothing to act on (or the host is not headless). */
/** JSON: the "window" ({"size" in points, "scale", "orientation",
 * "deviceOrientation", "safeArea": [top, left, bottom, right]}), presented
 * "screens" with their actions and controls, each {"kind", "parent",
 * "action", "tag", "frame" (in its parent's coordinates, a scroll
 * container's children in its content), "windowFrame" (in the window's, as
 * scrolled now), "hidden" (it or a control it lies in), "enabled", "text",
 * "image", a scroll container's "contentSize" and "contentOffset", a web
 * container's "webView"}, frames as [x, y, width, height]; open alerts,
 * pending sign-ins, "openedURLs" ("refusedURLs": what the opener refused as
 * no web address), mails, and "notifications": {"kinds" the
 * user allowed, "remoteRegistrations", "badge", "scheduled": [{"index",
 * "alertBody", "soundName", "applicationIconBadgeNumber", "category",
 * "fireDate" (Unix time), "timeZoneOffsetSeconds", "fireTime" (seconds on
 * the host's clock), "state": "scheduled", "delivered" once due, "opened"}]}. */
TOLVEX_EXPORT char* tolvex_headless_state(void);
/** Presses the control with that action ("pushLoginGuest:", "action:tag") on the presented screen named `screen`. */
TOLVEX_EXPORT int tolvex_headless_press(const char* screen, const char* action);
/** Presses the button of an open alert with that title. */
TOLVEX_EXPORT int tolvex_headless_alert_press(const char* title);
/** The user opens the scheduled notification at `index` (0 first, the order
 * of "notifications"."scheduled" in tolvex_headless_state) once it has been
 * delivered: it reaches the application as a local notification. 1 when it
 * is not delivered yet, was opened already or does not exist. */
TOLVEX_EXPORT int tolvex_headless_notification_open(int index);
/** The page in the web view `control` of the presented screen `screen` asks to
 * navigate to `url` from its main frame, as a link the player touches would
 * (each call a touch of its own): 0 when the navigation was allowed, 1 when
 * it was refused (a page command, or no web address nor about:blank), -1
 * when there is no such web view. */
TOLVEX_EXPORT int tolvex_headless_web_navigate(const char* screen, const char* control, const char* url);
/** Turns the device and the interface (numbered as on a phone: device 1 portrait,
 * 2 upside down, 3 landscape left, 4 landscape right, 5 face up, 6 face down;
 * interface 1 portrait, 2 upside down, 3 landscape right, 4 landscape left). */
TOLVEX_EXPORT void tolvex_headless_set_orientation(int device, int interface);
/** Makes the window `width` x `height` points, `scale` device pixels to the
 * point (each finite and above 0, else nothing changes and the answer is 1);
 * the screens are laid out anew in it. A window wider than high is held
 * landscape (device 3, interface 3), any other upright (1, 1); the screens
 * hear of a turn as of tolvex_headless_set_orientation's. The headless
 * window starts at 390 x 844, scale 1. */
TOLVEX_EXPORT int tolvex_headless_set_window_size(double width, double height, double scale);
/** Scrolls the scroll container `control` of the presented screen `screen` to
 * (x, y) in its content, as far as it goes, as a swipe would; the state shows
 * the container's "contentSize" and "contentOffset", and the windowFrame of
 * what lies in it moves. 1 when there is no such container. */
TOLVEX_EXPORT int tolvex_headless_set_scroll_offset(const char* screen, const char* control, double x, double y);
/** The network check's answer: 0 not reachable, 1 Wi-Fi, 2 cellular; -1 asks
 * the system again (the headless host's default). */
TOLVEX_EXPORT int tolvex_headless_set_reachability(int status);
/** The token the headless host answers the SDK's push registration with, on
 * the loop's next turn (by default a random one of 32 bytes, new for each
 * start). Null or no bytes withholds it, as a device without its
 * notification service would: a login then waits 2 s for the token. Call
 * before iosInitSDK, which registers. */
TOLVEX_EXPORT int tolvex_headless_set_push_token(const unsigned char* bytes, int length);
/** provider "facebook" or "google"; outcome "success", "cancel" or "error".
 * facebook: {"accessToken"}; google: {"userID","name","email","accessToken","refreshToken"}. */
TOLVEX_EXPORT int tolvex_headless_signin_finish(const char* provider, const char* outcome, const char* profile_json);
/** The sandbox store asks for each payment on its payment sheet, the screen
 * "StorePayment": tolvex_headless_press("StorePayment", "pushBuy:") confirms
 * it, "pushCancel:" cancels it. This makes the next payment confirmed fail
 * instead, with the store error `code` (0 unknown, 3 payment invalid, 4 not
 * allowed, ...; 2 is the user's cancel) and `description` (null or "": none).
 * The state's "store" member shows {"canMakePayments", "catalog" (products,
 * or the catalog's problem), "transactions": [{"transactionIdentifier",
 * "productIdentifier", "state", "error"}], "failNextPayment"}. */
TOLVEX_EXPORT int tolvex_headless_store_fail_next(int code, const char* description);

#ifdef __cplusplus
}
#endif

#endif
