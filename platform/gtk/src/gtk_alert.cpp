/*
 * Builds an alert as a widget tree: a backdrop that fills its parent, a card in it, and in the
 * card the labels and a row of buttons. The buttons share one callback and pass it their index.
 * Nothing here closes the alert. The returned backdrop has a floating reference, which the
 * container it is added to takes over.
 */
#include "gtk_alert.h"

#include <memory>
#include <string>

namespace tolvex::gtk {
namespace {

// One button's click data, owned by its signal connection and deleted when that connection goes.
struct ButtonTarget {
  std::shared_ptr<std::function<void(std::size_t)>> pressed;
  std::size_t index;
};

void onClicked(GtkButton* /*button*/, gpointer data) {
  const auto* target = static_cast<const ButtonTarget*>(data);
  // The press removes the alert and this button with it: keep what it calls.
  const auto pressed = target->pressed;
  const std::size_t index = target->index;
  (*pressed)(index);
}

GtkWidget* textLabel(const std::string& text, const char* cssClass) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_widget_add_css_class(label, cssClass);
  gtk_widget_set_name(label, cssClass);
  return label;
}

}  // namespace

GtkWidget* buildAlert(const platform::AlertSpec& alert, std::function<void(std::size_t)> pressed) {
  // Shared so that a click can hold the callback on its own while the buttons that refer to it are
  // destroyed.
  const auto shared = std::make_shared<std::function<void(std::size_t)>>(std::move(pressed));
  GtkWidget* backdrop = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(backdrop, "tvx-alert-backdrop");
  gtk_widget_set_name(backdrop, "tvx-alert");
  gtk_widget_set_halign(backdrop, GTK_ALIGN_FILL);
  gtk_widget_set_valign(backdrop, GTK_ALIGN_FILL);

  const bool sheet = alert.style == platform::AlertStyle::actionSheet;
  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_widget_add_css_class(card, "tvx-alert");
  gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(card, sheet ? GTK_ALIGN_END : GTK_ALIGN_CENTER);
  // The card is given the backdrop's whole height, and valign then places it inside that; without
  // the expansion it would stay at the top.
  gtk_widget_set_vexpand(card, TRUE);
  if (sheet) gtk_widget_set_margin_bottom(card, 16);
  gtk_box_append(GTK_BOX(backdrop), card);

  if (!alert.title.empty()) gtk_box_append(GTK_BOX(card), textLabel(alert.title, "tvx-alert-title"));
  if (!alert.message.empty()) gtk_box_append(GTK_BOX(card), textLabel(alert.message, "tvx-alert-message"));
  // An alert without buttons is just its card, with no empty row beneath the text.
  if (alert.buttons.empty()) return backdrop;

  // Two buttons in an action sheet are still stacked.
  const bool sideBySide = alert.buttons.size() == 2 && !sheet;
  GtkWidget* row = gtk_box_new(sideBySide ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, 8);
  gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
  gtk_widget_set_margin_top(row, 6);
  gtk_box_append(GTK_BOX(card), row);
  for (std::size_t index = 0; index < alert.buttons.size(); ++index) {
    GtkWidget* button = gtk_button_new_with_label(alert.buttons[index].c_str());
    gtk_widget_add_css_class(button, "tvx-button");
    // The first button is the one the alert offers; the others are quieter.
    if (index > 0) gtk_widget_add_css_class(button, "tvx-secondary");
    gtk_widget_set_name(button, ("tvx-alert-button-" + std::to_string(index)).c_str());
    g_signal_connect_data(button, "clicked", G_CALLBACK(onClicked), new ButtonTarget{shared, index},
                          [](gpointer data, GClosure*) { delete static_cast<ButtonTarget*>(data); },
                          GConnectFlags{});
    gtk_box_append(GTK_BOX(row), button);
  }
  return backdrop;
}

}  // namespace tolvex::gtk
