#ifndef TOLVEX_GTK_H
#define TOLVEX_GTK_H

/** @file
 * Starts the desktop host with the SDK's screens drawn by GTK 4 over the
 * game's view, in the game's window; link libtolvex-gtk (pkg-config
 * tolvex-gtk, CMake Tolvex::tolvex_gtk). Everything else goes through
 * tolvex/tolvex_host.h and tolvex/tolvex_bridge.h as usual. Call on GTK's
 * main thread, after gtk_init() and before the game's loop runs. */

#include <gtk/gtk.h>

#include "tolvex/tolvex_export.h"
#include "tolvex/tolvex_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/** What tolvex_gtk_host_start answers besides the TOLVEX_HOST_* results. */
enum {
  /** The game's view is none of: a GtkOverlay, the main child of one, or a window's child. */
  TOLVEX_GTK_BAD_VIEW = 16
};

/** As tolvex_host_start(settings_path, 0), with the screens presented as
 * layers of a GtkOverlay above `game_view`: the view itself when it is an
 * overlay (or the overlay whose main child it is); when it is a window's
 * child, an overlay takes its place with the view inside. From then on GLib's
 * main context runs the SDK: its timers, transfers and messages come on the
 * main thread while the game's GTK loop runs (g_main_context_iteration,
 * g_application_run); tolvex_host_tick is not needed. */
TOLVEX_EXPORT int tolvex_gtk_host_start(const char* settings_path, GtkWidget* game_view);

#ifdef __cplusplus
}
#endif

#endif
