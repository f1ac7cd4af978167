/*
 * Finds widgets by name, presses buttons and turns the main context, so that code can drive a
 * window without input events. A click reaches its handlers before click returns, while work they
 * queue needs the main context to turn, as the pump functions make it do.
 */
#include "tolvex/gtk/gtk_driver.h"

namespace tolvex::gtk {

GtkWidget* findWidget(GtkWidget* root, const std::string& name) {
  if (!root) return nullptr;
  if (name == gtk_widget_get_name(root)) return root;
  // Depth first, so of two widgets with the same name the one in the earlier branch wins.
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = findWidget(child, name)) return found;
  }
  return nullptr;
}

bool isShown(GtkWidget* widget) {
  return widget && gtk_widget_is_visible(widget) && gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0 &&
         gtk_widget_get_height(widget) > 0;
}

bool click(GtkWidget* root, const std::string& name) {
  GtkWidget* button = findWidget(root, name);
  if (!button || !GTK_IS_BUTTON(button) || !isShown(button) || !gtk_widget_is_sensitive(button)) return false;
  // What the button's click gesture sends on release (activation would wait a moment first).
  g_signal_emit_by_name(button, "clicked");
  return true;
}

bool pumpUntil(const std::function<bool()>& done, double seconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  // Wakes the context now and then, so that the deadline is seen.
  const guint wake = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Asked before the first turn, so a condition that already holds runs nothing.
  bool finished = done();
  while (!finished && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    finished = done();
  }
  g_source_remove(wake);
  return finished;
}

void pumpFor(double seconds) {
  // The condition is never met, so the whole time is used.
  pumpUntil([] { return false; }, seconds);
}

}  // namespace tolvex::gtk
