#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tolvex/views/screen_definitions.h"

namespace tolvex::gtk {

// The widget name of a screen's control ("tvx-BannerView-buttonClose"), or of
// the screen's own view when the control is empty: what its style's rule and
// a test look it up by.
std::string widgetName(const std::string& screen, const std::string& control = {});

// The SDK's look: one style sheet for every kind of control, then the rules
// the definitions' styles add, each on its control's name.
std::string themeCSS(const views::DefinitionSet& definitions);

// The style sheet in use for the display; replaced when it is installed again.
void installTheme(GtkCssProvider*& provider, const std::string& css);

}  // namespace tolvex::gtk
