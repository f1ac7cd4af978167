#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>

#include "tolvex/platform/screen_host.h"

namespace tolvex::gtk {

// An alert drawn in the window: a dimmed backdrop over everything beneath
// it, and a card with the title, the message and the buttons in their order
// (side by side when there are two, one under another otherwise; an action
// sheet sits at the bottom edge). A button calls pressed with its index.
GtkWidget* buildAlert(const platform::AlertSpec& alert, std::function<void(std::size_t index)> pressed);

}  // namespace tolvex::gtk
