#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

namespace tolvex::gtk {

// The widget as the window draws it now, its children and web content
// included, as a PNG image of its device pixels (its size times the
// display's scale); empty when it is not on screen.
std::vector<std::uint8_t> snapshotPNG(GtkWidget* widget);

}  // namespace tolvex::gtk
