#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "tolvex/platform/geometry.h"

// A widget that places each child at a frame of its own, in its own
// coordinates (a child without one fills it), and clips what lies outside:
// the GTK form of a screen's view and of its container controls.
G_BEGIN_DECLS
#define TVX_TYPE_FRAME_BOX (tvx_frame_box_get_type())
G_DECLARE_FINAL_TYPE(TvxFrameBox, tvx_frame_box, TVX, FRAME_BOX, GtkWidget)
G_END_DECLS

namespace tolvex::gtk {

GtkWidget* newFrameBox();
// Called at each allocation of the box with its size, before its children
// are placed: where a screen lays its controls out.
void setAllocationHook(TvxFrameBox* box, std::function<void(int width, int height)> hook);
// Where the child lies in its parent box; the parent is laid out again
// unless the frame is set while the boxes are being allocated. True when the
// frame is a new one.
bool placeChild(GtkWidget* child, const platform::Rect& frame, bool relayout = true);
// The size the box asks for (none: 0), such as a scroll container's content,
// which its scrolled window scrolls over.
void setContentSize(TvxFrameBox* box, const platform::Size& size);

}  // namespace tolvex::gtk
