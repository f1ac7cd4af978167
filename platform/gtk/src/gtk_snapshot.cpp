/*
 * Makes a PNG of what a mapped widget shows: its drawing is recorded as a render node, the
 * renderer of its own window turns the node into a texture, and the texture is encoded. The result
 * is empty for a null or unmapped widget, and for one without a size or a renderer.
 */
#include "tolvex/gtk/gtk_snapshot.h"

#include <algorithm>

namespace tolvex::gtk {
namespace {

std::vector<std::uint8_t> encoded(GdkTexture* texture) {
  GBytes* png = gdk_texture_save_to_png_bytes(texture);
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
  // Copied out, because the data belongs to png and goes with it.
  std::vector<std::uint8_t> bytes(data, data + size);
  g_bytes_unref(png);
  return bytes;
}

// A widget that draws nothing at all still has a picture: a clear one.
GdkTexture* clearTexture(int width, int height) {
  // Four bytes a pixel, so a width of 100 gives rows of 400 bytes; zeroed memory means every pixel
  // is fully transparent.
  const auto stride = static_cast<gsize>(width) * 4;
  GBytes* pixels = g_bytes_new_take(g_malloc0(stride * static_cast<gsize>(height)), stride * static_cast<gsize>(height));
  GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, pixels, stride);
  g_bytes_unref(pixels);
  return texture;
}

}  // namespace

std::vector<std::uint8_t> snapshotPNG(GtkWidget* widget) {
  if (!widget || !gtk_widget_get_mapped(widget)) return {};
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  GtkNative* native = gtk_widget_get_native(widget);
  GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
  if (width <= 0 || height <= 0 || !renderer) return {};
  // As many pixels as the display shows: the widget's size in points times its scale.
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  // Must match the bounds below: a 200x100 widget at scale 2 is drawn into 400x200 pixels.
  gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  g_object_unref(paintable);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  GdkTexture* texture = nullptr;
  if (node) {
    // Fixes the picture to the widget's full size; the node alone may cover less, and the image
    // would shrink to it.
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width * scale), static_cast<float>(height * scale));
    texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gsk_render_node_unref(node);
  } else {
    texture = clearTexture(width * scale, height * scale);
  }
  std::vector<std::uint8_t> png = encoded(texture);
  g_object_unref(texture);
  return png;
}

}  // namespace tolvex::gtk
