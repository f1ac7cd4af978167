#pragma once

/// @file
/// The GTK screens for a C++ game: TolvexHost with the SDK's screens drawn
/// over the game's view. The C twin is tolvex/tolvex_gtk.h.

#include <gtk/gtk.h>

#include <string>

#include "tolvex/TolvexHost.h"
#include "tolvex/tolvex_export.h"

/// The SDK's screens over a GTK game's own view. Thread: GTK's main thread.
class TOLVEX_EXPORT TolvexGtk {
 public:
  /// TolvexHost::start(settingsPath, Kind::desktop) with the screens as
  /// layers of a GtkOverlay above gameView (see tolvex_gtk_host_start), then
  /// GLib's main context runs the SDK. A TolvexHost::Result, or
  /// TOLVEX_GTK_BAD_VIEW.
  static int start(const std::string& settingsPath, GtkWidget* gameView);
  /// The same with settings given in code.
  static int start(const TolvexSettings& settings, GtkWidget* gameView);
};
