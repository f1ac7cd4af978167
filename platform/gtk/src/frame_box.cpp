/*
 * Implements a GTK container that puts each child at a rectangle stored on the child itself as
 * object data. An allocation first runs the box's hook, which may store new rectangles, and then
 * reads them to allocate the children, so one pass is enough for a fresh layout. The content size
 * works the other way: it feeds measure, and so what the box asks of its parent.
 */
#include "frame_box.h"

#include <algorithm>
#include <cmath>
#include <memory>

// GObject allocates this struct and runs no C++ constructor, so the hook is a plain pointer to a
// function object that setAllocationHook creates and dispose deletes.
struct _TvxFrameBox {
  GtkWidget parent_instance;
  std::function<void(int, int)>* hook;
  int contentWidth;
  int contentHeight;
};

G_DEFINE_TYPE(TvxFrameBox, tvx_frame_box, GTK_TYPE_WIDGET)

namespace {

constexpr const char* kFrameKey = "tvx-frame";

void measure(GtkWidget* widget, GtkOrientation orientation, int /*for_size*/, int* minimum, int* natural,
             int* minimum_baseline, int* natural_baseline) {
  // As large as its parent makes it (a screen fills the window, a control
  // its frame), and no smaller than its content.
  const auto* box = TVX_FRAME_BOX(widget);
  *minimum = orientation == GTK_ORIENTATION_HORIZONTAL ? box->contentWidth : box->contentHeight;
  *natural = *minimum;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

// Halves go away from zero: 10.5 becomes 11 and -10.5 becomes -11.
int rounded(double value) { return static_cast<int>(std::lround(value)); }

void sizeAllocate(GtkWidget* widget, int width, int height, int /*baseline*/) {
  auto* box = TVX_FRAME_BOX(widget);
  if (box->hook && *box->hook) (*box->hook)(width, height);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_should_layout(child)) continue;
    const auto* frame = static_cast<const tolvex::platform::Rect*>(g_object_get_data(G_OBJECT(child), kFrameKey));
    GtkAllocation allocation{0, 0, width, height};
    if (frame) allocation = {rounded(frame->x), rounded(frame->y), rounded(frame->width), rounded(frame->height)};
    // A control is never drawn smaller than it can be.
    int minimumWidth = 0;
    int minimumHeight = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr, nullptr, nullptr);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, allocation.width, &minimumHeight, nullptr, nullptr, nullptr);
    // A frame 20 wide around a child whose minimum is 34 gets 34; x and y stay, so the excess
    // reaches right and down.
    allocation.width = std::max(allocation.width, minimumWidth);
    allocation.height = std::max(allocation.height, minimumHeight);
    gtk_widget_size_allocate(child, &allocation, -1);
  }
}

void dispose(GObject* object) {
  auto* box = TVX_FRAME_BOX(object);
  delete box->hook;
  // GObject may dispose an object more than once; deleting a null pointer the second time does
  // nothing.
  box->hook = nullptr;
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
  G_OBJECT_CLASS(tvx_frame_box_parent_class)->dispose(object);
}

}  // namespace

static void tvx_frame_box_class_init(TvxFrameBoxClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = dispose;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->measure = measure;
  widgetClass->size_allocate = sizeAllocate;
  gtk_widget_class_set_css_name(widgetClass, "frame-box");
}

static void tvx_frame_box_init(TvxFrameBox* box) {
  box->hook = nullptr;
  box->contentWidth = 0;
  box->contentHeight = 0;
  gtk_widget_set_overflow(GTK_WIDGET(box), GTK_OVERFLOW_HIDDEN);
}

namespace tolvex::gtk {

GtkWidget* newFrameBox() { return GTK_WIDGET(g_object_new(TVX_TYPE_FRAME_BOX, nullptr)); }

void setAllocationHook(TvxFrameBox* box, std::function<void(int, int)> hook) {
  delete box->hook;
  box->hook = hook ? new std::function<void(int, int)>(std::move(hook)) : nullptr;
}

bool placeChild(GtkWidget* child, const platform::Rect& frame, bool relayout) {
  auto* stored = static_cast<platform::Rect*>(g_object_get_data(G_OBJECT(child), kFrameKey));
  if (stored && *stored == frame) return false;
  // The child owns the copy: GObject frees the old rectangle when a new one replaces it, and the
  // last one with the child.
  g_object_set_data_full(G_OBJECT(child), kFrameKey, new platform::Rect(frame),
                         [](gpointer data) { delete static_cast<platform::Rect*>(data); });
  if (GtkWidget* parent = gtk_widget_get_parent(child); parent && relayout) gtk_widget_queue_allocate(parent);
  return true;
}

void setContentSize(TvxFrameBox* box, const platform::Size& size) {
  const int width = std::max(0, rounded(size.width));
  const int height = std::max(0, rounded(size.height));
  // A screen's layout calls this during allocation; without the early return each pass would ask
  // for another resize.
  if (box->contentWidth == width && box->contentHeight == height) return;
  box->contentWidth = width;
  box->contentHeight = height;
  // A resize, not just an allocation: measure now answers differently, so the parents must measure
  // again.
  gtk_widget_queue_resize(GTK_WIDGET(box));
}

}  // namespace tolvex::gtk
