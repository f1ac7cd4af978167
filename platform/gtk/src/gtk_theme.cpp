/*
 * Builds the style sheet for screens and alerts and installs it for the display. The text starts
 * with fixed rules by CSS class and goes on with one id rule for each styled screen or control,
 * keyed by the name widgetName gives. Widgets must carry exactly that name for their definition's
 * style to reach them.
 */
#include "gtk_theme.h"

#include <cctype>
#include <cmath>

#include <fmt/format.h>

namespace tolvex::gtk {
namespace {

// Clean and quiet, like the rest of a game's system screens: white cards,
// one accent, dark grey text, rounded corners.
constexpr const char* kBaseCSS = R"css(
frame-box.tvx-opaque { background: #f5f6f8; }
button.tvx-button { background: #2f6fed; background-image: none; color: #ffffff; border: none; border-radius: 8px;
  box-shadow: none; text-shadow: none; padding: 0 10px; min-height: 0; min-width: 0; font-weight: 600; }
button.tvx-button:hover { background: #255fd1; }
button.tvx-button:active { background: #1d4eb0; }
button.tvx-button:disabled { background: #aab4c3; color: #eef1f5; }
button.tvx-button label { color: inherit; }
button.tvx-image-button { background: none; padding: 0; }
button.tvx-holding-button { padding: 0; }
button.tvx-image-button:hover, button.tvx-image-button:active { background: rgba(0,0,0,0.06); }
label.tvx-label { color: #1f2430; }
scrolledwindow.tvx-scroll, scrolledwindow.tvx-scroll viewport { background: none; }
scrolledwindow.tvx-text, scrolledwindow.tvx-text textview, scrolledwindow.tvx-text text { background: #ffffff; }
scrolledwindow.tvx-text textview { font-family: monospace; font-size: 12px; color: #1f2430; padding: 8px; }
box.tvx-alert-backdrop { background: rgba(15,20,30,0.45); }
box.tvx-alert { background: #ffffff; border-radius: 14px; padding: 20px 20px 16px 20px; min-width: 280px;
  box-shadow: 0 10px 30px rgba(0,0,0,0.35); }
box.tvx-alert label.tvx-alert-title { font-weight: 700; font-size: 16px; color: #1f2430; }
box.tvx-alert label.tvx-alert-message { color: #4a5160; }
box.tvx-alert button.tvx-button { min-height: 36px; }
box.tvx-alert button.tvx-button.tvx-secondary { background: #e8ebf0; color: #1f2430; }
)css";

std::string colorCSS(const views::Color& color) {
  // Channels run from 0 to 1 and are rounded, not cut: 0.5 gives 127.5 and so 128. Alpha stays a
  // fraction.
  const auto channel = [](double value) { return static_cast<int>(std::lround(value * 255)); };
  return fmt::format("rgba({},{},{},{:.3f})", channel(color.red), channel(color.green), channel(color.blue),
                     color.alpha);
}

// Only what the definition sets; the kind's look keeps the rest.
std::string styleRule(const std::string& name, const views::Style& style) {
  std::string body;
  // A background image would cover the colour, so it is switched off along with it.
  if (style.background) body += fmt::format("background: {}; background-image: none; ", colorCSS(*style.background));
  if (style.color) body += fmt::format("color: {}; ", colorCSS(*style.color));
  if (style.fontSize) body += fmt::format("font-size: {:.1f}px; ", *style.fontSize);
  if (style.cornerRadius) body += fmt::format("border-radius: {:.1f}px; ", *style.cornerRadius);
  if (style.alpha) body += fmt::format("opacity: {:.3f}; ", *style.alpha);
  if (style.bold) body += "font-weight: 700; ";
  if (style.shadow) body += "box-shadow: 0 6px 24px rgba(0,0,0,0.30); ";
  // With nothing set no rule is written, not even the one for labels.
  if (body.empty()) return {};
  // The id selector outweighs the kinds' classes; a button's label follows its colour.
  return fmt::format("#{0} {{ {1}}}\n#{0} label {{ color: inherit; }}\n", name, body);
}

}  // namespace

// Names each widget from its screen and control, so "Main.View" and "ok" give "tvx-Main_View-ok".
// Names that differ only in replaced characters come out equal, so a definition needs names that
// differ elsewhere.
std::string widgetName(const std::string& screen, const std::string& control) {
  std::string name = "tvx-" + screen;
  if (!control.empty()) name += "-" + control;
  // A CSS name: letters, digits, '-' and '_'.
  for (char& c : name) {
    // The cast matters: std::isalnum is undefined for negative values, which a plain char can
    // hold.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  }
  return name;
}

// An empty set gives the base rules alone, which is all that alerts need.
std::string themeCSS(const views::DefinitionSet& definitions) {
  std::string css = kBaseCSS;
  for (const auto& [identifier, screen] : definitions) {
    css += styleRule(widgetName(identifier), screen.style);
    for (const auto& control : screen.controls) css += styleRule(widgetName(identifier, control.name), control.style);
  }
  return css;
}

// The first call creates the provider and leaves its reference with the caller, who must release
// it. Later calls load into the same provider and drop all its former rules, so css has to be the
// complete sheet each time. Without a display nothing happens, and a null provider stays null for
// a later try.
void installTheme(GtkCssProvider*& provider, const std::string& css) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  if (!provider) {
    provider = gtk_css_provider_new();
    // Application priority ranks above the desktop theme, so these rules win over its own for
    // buttons and labels.
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
}

}  // namespace tolvex::gtk
