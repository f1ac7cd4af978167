#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace tolvex::gtk {

// Driving the drawn screens as a person would, for the gallery and the
// tests: widgets are found by name (see GtkScreenHost: "tvx-<screen>" and
// "tvx-<screen>-<control>", "tvx-alert-button-<index>").

// The first widget of that name in the tree under root, or none.
GtkWidget* findWidget(GtkWidget* root, const std::string& name);
// Shown on screen: it and every widget it lies in are visible, and it has a size.
bool isShown(GtkWidget* widget);
// Clicks the button of that name; false when there is none, or it is hidden
// or cannot be pressed.
bool click(GtkWidget* root, const std::string& name);
// Runs GLib's main context (and with it the SDK) until done() answers true
// or the seconds have passed; answers done().
bool pumpUntil(const std::function<bool()>& done, double seconds);
void pumpFor(double seconds);

}  // namespace tolvex::gtk
