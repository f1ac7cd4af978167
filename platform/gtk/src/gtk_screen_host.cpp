/*
 * Shows screens and alerts as layers of one GtkOverlay above the game, and tells observers when
 * something starts or stops showing and when the window turns. Presenting and dismissing go
 * through chain_, which calls back to add or remove a screen's widget; alerts are kept apart in
 * alerts_ and stacked above the screens. Notices and the end of a fade run later on the loop, so
 * attach must come first for them to happen; each such task checks alive_ before it touches the
 * host. Once the overlay is destroyed, overlay_ is null and nothing more is created or shown.
 */
#include "tolvex/gtk/gtk_screen_host.h"

#include <algorithm>

#include <fmt/format.h>

#include "frame_box.h"
#include "gtk_alert.h"
#include "gtk_screen.h"
#include "gtk_theme.h"

namespace tolvex::gtk {
namespace {

// How long a screen takes to fade in when presented and out when dismissed.
constexpr double kFadeSeconds = 0.25;

// The width must be strictly greater to count as landscape: 800x600 is landscapeRight, while
// 600x600, and the empty size of a window not yet known, are portrait.
platform::InterfaceOrientation orientationOf(const platform::Size& size) {
  return size.width > size.height ? platform::InterfaceOrientation::landscapeRight
                                  : platform::InterfaceOrientation::portrait;
}

}  // namespace

GtkScreenHost::GtkScreenHost(std::filesystem::path resourcesDir, GtkOverlay* overlay)
    : context_(std::make_shared<ScreenContext>(std::move(resourcesDir))),
      overlay_(overlay),
      chain_([this](const std::shared_ptr<GtkScreen>& screen, bool animated) { addScreenWidget(screen, animated); },
             [this](const std::shared_ptr<GtkScreen>& screen, bool animated) { removeScreenWidget(screen, animated); }) {
  context_->window = GTK_WIDGET(overlay_);
  // The context is shared with the screens and may outlive the host, so the destructor takes back
  // this callback, which holds a bare pointer to it.
  context_->windowSize = [this] { return windowSize(); };
  game_ = GtkScreen::gameScreen(context_);
  gtk_widget_set_name(GTK_WIDGET(overlay_), "tvx-overlay");
  // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. Passing
  // the host as data is what lets the handler be found again by
  // g_signal_handlers_disconnect_by_data.
  g_signal_connect(overlay_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkScreenHost*>(self)->windowClosed();
                   }),
                   this);
  // Sees every size the window takes, and lets every touch through.
  sizeWatch_ = newFrameBox();
  gtk_widget_set_name(sizeWatch_, "tvx-size-watch");
  gtk_widget_set_can_target(sizeWatch_, FALSE);
  setAllocationHook(TVX_FRAME_BOX(sizeWatch_), [this](int width, int height) { windowResized(width, height); });
  gtk_overlay_add_overlay(overlay_, sizeWatch_);
  // Taken from the window's default size before the first layout, so a window that opens at
  // 1280x720 and is laid out at that size tells no observer of a turn.
  orientation_ = orientationOf(windowSize());
  // Alerts are drawn before any screen is made.
  installTheme(theme_, themeCSS({}));
}

// The flag falls first, so that tasks still queued on the loop and the alerts' buttons find the
// host gone. When the window has closed before, overlay_ is null: the handler and the size watch
// went with it and must not be touched again.
GtkScreenHost::~GtkScreenHost() {
  *alive_ = false;
  context_->windowSize = nullptr;
  context_->window = nullptr;
  chain_.releaseAll();
  for (const OpenAlert& alert : alerts_) removeAlertWidget(alert.widget);
  alerts_.clear();
  if (overlay_) {
    g_signal_handlers_disconnect_by_data(overlay_, this);
    setAllocationHook(TVX_FRAME_BOX(sizeWatch_), nullptr);
    gtk_overlay_remove_overlay(overlay_, sizeWatch_);
  }
  // The display holds a reference of its own to the provider, so the style sheet has to be taken
  // off the display as well as released here; otherwise it would go on styling the application's
  // widgets.
  if (theme_) {
    if (GdkDisplay* display = gdk_display_get_default()) {
      gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(theme_));
    }
    g_object_unref(theme_);
  }
}

// Finds the overlay to draw in, or makes one. A view that is an overlay, or is the main child of
// one, uses that; a view set directly in a window is moved into a new overlay that takes its
// place. Elsewhere the result is null and the widgets stay as they are.
GtkOverlay* GtkScreenHost::overlayFor(GtkWidget* gameView) {
  if (!gameView) return nullptr;
  if (GTK_IS_OVERLAY(gameView)) return GTK_OVERLAY(gameView);
  GtkWidget* parent = gtk_widget_get_parent(gameView);
  if (parent && GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == gameView) {
    return GTK_OVERLAY(parent);
  }
  if (!parent || !GTK_IS_WINDOW(parent)) return nullptr;
  // Taking the view out of the window drops the window's reference, which may be the last one;
  // this one keeps the view alive until the overlay holds it.
  g_object_ref(gameView);
  gtk_window_set_child(GTK_WINDOW(parent), nullptr);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), gameView);
  g_object_unref(gameView);
  gtk_window_set_child(GTK_WINDOW(parent), overlay);
  return GTK_OVERLAY(overlay);
}

platform::ScreenRef GtkScreenHost::gameScreen() const { return game_; }

// The loop is kept by address, so it must outlive its use by the host and the screens. Before this
// call a dismissed screen vanishes without a fade, and no notice of showing or turning is posted.
void GtkScreenHost::attach(platform::RunLoop& loop, std::function<void(const std::string&)> log) {
  context_->loop = &loop;
  context_->logLine = std::move(log);
}

// Each set is read once and then served from definitionSets_. A set that fails to load is not
// remembered, so the next request tries the file again.
const views::DefinitionSet* GtkScreenHost::definitions(const std::string& definitionSet) {
  if (const auto found = definitionSets_.find(definitionSet); found != definitionSets_.end()) return &found->second;
  auto loaded = views::loadDefinitionSet(context_->resourcesDir, definitionSet);
  if (!loaded) return nullptr;
  const auto* set = &(definitionSets_[definitionSet] = std::move(*loaded));
  std::string css;
  // Installing replaces the whole sheet, so the rules of all the sets loaded so far are put
  // together again; with the new set alone, the screens of earlier sets would lose their styles.
  // The base rules repeat with each set, but the controls' id rules still outweigh them.
  for (const auto& [name, screens] : definitionSets_) css += themeCSS(screens);
  installTheme(theme_, css);
  return set;
}

// Only builds the screen; present puts it in the window. Each way to fail logs its own reason and
// returns null.
platform::ScreenRef GtkScreenHost::createScreen(const std::string& definitionSet, const std::string& identifier) {
  const auto* screens = definitions(definitionSet);
  if (!screens) {
    context_->log(fmt::format("[GtkScreenHost] the screen \"{}\" is not created: \"{}.json\" cannot be read in \"{}\"",
                              identifier, definitionSet, context_->resourcesDir.string()));
    return nullptr;
  }
  const auto found = screens->find(identifier);
  if (found == screens->end()) {
    context_->log(fmt::format("[GtkScreenHost] the screen \"{}\" is not created: \"{}.json\" has no such definition",
                              identifier, definitionSet));
    return nullptr;
  }
  if (!overlay_) {
    context_->log(fmt::format("[GtkScreenHost] the screen \"{}\" is not created: the window is closed", identifier));
    return nullptr;
  }
  return GtkScreen::create(identifier, found->second, context_);
}

std::string GtkScreenHost::whyNotCreated(const std::string& definitionSet, const std::string& identifier) const {
  if (!overlay_) return "the window is closed";
  return views::whyNoScreen(context_->resourcesDir, definitionSet, identifier);
}

void GtkScreenHost::addLayer(GtkWidget* layer, bool belowAlerts) {
  // A widget has one parent at a time. Taking it out first also lets a screen that is still fading
  // out be presented again, on top of the other screens.
  if (gtk_widget_get_parent(layer)) gtk_widget_unparent(layer);
  if (belowAlerts && !alerts_.empty()) {
    // Siblings are drawn in order and the front alert is the lowest, so with the children game, A,
    // alert 1, alert 2 a new screen lands between A and alert 1.
    gtk_widget_insert_before(layer, GTK_WIDGET(overlay_), alerts_.front().widget);
  } else {
    gtk_overlay_add_overlay(overlay_, layer);
  }
}

platform::Presentation GtkScreenHost::present(const platform::ScreenRef& presenter, const platform::ScreenRef& screen,
                                              bool animated) {
  // Only screens of this host, and only while there is a window to draw them in.
  const auto drawn = std::dynamic_pointer_cast<GtkScreen>(screen);
  // The cast gives null for a null screen or one of another kind, and the game's own screen is
  // refused because it has no widget.
  if (!drawn || !drawn->widget() || !overlay_) return platform::Presentation::refused;
  const platform::Presentation presentation = chain_.present(presenter, drawn, animated);
  showingMayHaveChanged();
  return presentation;
}

void GtkScreenHost::addScreenWidget(const std::shared_ptr<GtkScreen>& screen, bool animated) {
  addLayer(screen->widget(), true);
  // Set to 1 even without animation, since an earlier dismissal may have faded this same widget to
  // 0.
  gtk_widget_set_opacity(screen->widget(), animated ? 0 : 1);
  if (animated) screen->fadeTo(1, kFadeSeconds);
}

void GtkScreenHost::dismissPresented(const platform::ScreenRef& presenter, bool animated) {
  chain_.dismissPresented(presenter, animated);
  showingMayHaveChanged();
}

void GtkScreenHost::dismiss(const platform::ScreenRef& screen, bool animated) {
  chain_.dismiss(screen, animated);
  showingMayHaveChanged();
}

void GtkScreenHost::removeScreenWidget(const std::shared_ptr<GtkScreen>& screen, bool animated) {
  GtkWidget* widget = screen->widget();
  // Without a loop nothing could time the removal, so the widget goes at once, as for a dismissal
  // that is not animated.
  if (!animated || !context_->loop) {
    if (gtk_widget_get_parent(widget)) gtk_widget_unparent(widget);
    return;
  }
  screen->fadeTo(0, kFadeSeconds);
  // Holds the screen while it fades; it goes unless it was presented again meanwhile.
  context_->after(kFadeSeconds, [this, alive = std::weak_ptr<bool>(alive_), screen] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    if (chain_.isShown(screen)) return;
    if (gtk_widget_get_parent(screen->widget())) gtk_widget_unparent(screen->widget());
  });
}

platform::ScreenRef GtkScreenHost::presentedBy(const platform::ScreenRef& presenter) const {
  return chain_.presentedBy(presenter);
}

// Returns a fresh id even when the window is closed; that id matches no open alert, so dismissing
// it later does nothing.
platform::AlertId GtkScreenHost::showAlert(const platform::ScreenRef& /*presenter*/, platform::AlertSpec alert,
                                           platform::AlertPressHandler onPress) {
  const platform::AlertId id = ++lastAlertId_;
  if (!overlay_) {
    context_->log(fmt::format("[GtkScreenHost] the alert \"{}\" is not shown: the window is closed", alert.title));
    return id;
  }
  // The button's callback carries the id and not a place in alerts_, which shifts as alerts come
  // and go. The alert is built before its buttons are moved into the list below.
  GtkWidget* widget = buildAlert(alert, [this, alive = std::weak_ptr<bool>(alive_), id](std::size_t index) {
    if (const auto living = alive.lock(); living && *living) pressAlert(id, index);
  });
  // The host's own reference, which keeps the widget alive when it leaves the overlay;
  // removeAlertWidget gives it back.
  g_object_ref_sink(widget);
  addLayer(widget, false);
  alerts_.push_back({id, widget, std::move(alert.buttons), std::move(onPress)});
  showingMayHaveChanged();
  return id;
}

void GtkScreenHost::removeAlertWidget(GtkWidget* widget) {
  if (gtk_widget_get_parent(widget)) gtk_widget_unparent(widget);
  g_object_unref(widget);
}

// The alert is out of the list and off the window before its handler runs, so the handler may show
// or dismiss other alerts freely. A second press of the same alert finds no entry and is ignored,
// as is an index past the last button.
void GtkScreenHost::pressAlert(platform::AlertId id, std::size_t index) {
  const auto found = std::find_if(alerts_.begin(), alerts_.end(), [id](const OpenAlert& a) { return a.id == id; });
  if (found == alerts_.end() || index >= found->buttons.size()) return;
  OpenAlert pressed = std::move(*found);
  alerts_.erase(found);
  removeAlertWidget(pressed.widget);
  showingMayHaveChanged();
  if (pressed.onPress) pressed.onPress(index, pressed.buttons[index]);
}

// Takes the alert away without calling its press handler; an unknown or already answered id does
// nothing.
void GtkScreenHost::dismissAlert(platform::AlertId id, bool /*animated*/) {
  const auto found = std::find_if(alerts_.begin(), alerts_.end(), [id](const OpenAlert& a) { return a.id == id; });
  if (found == alerts_.end()) return;
  GtkWidget* widget = found->widget;
  alerts_.erase(found);
  removeAlertWidget(widget);
  showingMayHaveChanged();
}

void GtkScreenHost::setShowingObserver(std::function<void(bool showing)> observer) {
  showingObserver_ = std::move(observer);
}

void GtkScreenHost::showingMayHaveChanged() {
  if (!showingObserver_ || !context_->loop) return;
  // From the loop: a screen that goes while the next one comes shows no gap.
  context_->loop->post([this, alive = std::weak_ptr<bool>(alive_)] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    // Worked out when the task runs, not when it was posted: a dismissal followed at once by a
    // presentation reads true, as before, and nobody is told.
    const bool showing = !chain_.shown().empty() || !alerts_.empty();
    // The exchange stores the new state and yields the old one, so several tasks posted for one
    // change give a single notice.
    if (showing == std::exchange(showing_, showing) || !showingObserver_) return;
    // A copy, because the observer may replace itself through setShowingObserver while it runs.
    const auto observer = showingObserver_;
    observer(showing);
  });
}

platform::Size GtkScreenHost::windowSize() const {
  // The last size laid out stays in force, even after the window has closed.
  if (windowSize_.width > 0 && windowSize_.height > 0) return windowSize_;
  if (!overlay_) return {};
  // Before the window is first laid out: the size it asks for.
  int width = 0;
  int height = 0;
  if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(overlay_)); root && GTK_IS_WINDOW(root)) {
    gtk_window_get_default_size(GTK_WINDOW(root), &width, &height);
  }
  // GTK can give -1 for a side without a default size; it becomes 0.
  return {static_cast<double>(std::max(width, 0)), static_cast<double>(std::max(height, 0))};
}

platform::InterfaceOrientation GtkScreenHost::interfaceOrientation() const { return orientationOf(windowSize()); }

platform::DeviceOrientation GtkScreenHost::deviceOrientation() const {
  // A phone held with its top to the left shows the interface turned right.
  return platform::isPortrait(interfaceOrientation()) ? platform::DeviceOrientation::portrait
                                                      : platform::DeviceOrientation::landscapeLeft;
}

platform::ObserverId GtkScreenHost::addOrientationObserver(std::function<void()> changed) {
  orientationObservers_.emplace(++lastObserverId_, std::move(changed));
  return lastObserverId_;
}

void GtkScreenHost::removeOrientationObserver(platform::ObserverId id) { orientationObservers_.erase(id); }

void GtkScreenHost::windowResized(int width, int height) {
  const platform::Size size{static_cast<double>(width), static_cast<double>(height)};
  // A side of 0 is no real layout and must not overwrite the last good size. The size is kept on
  // every real change, but observers hear only of a turn: 800x600 to 1000x600 is silent, 1000x600
  // to 600x1000 is told.
  if (size == windowSize_ || width <= 0 || height <= 0) return;
  windowSize_ = size;
  const auto orientation = orientationOf(size);
  if (orientation == orientation_) return;
  orientation_ = orientation;
  if (!context_->loop) return;
  // Told from the loop, not from inside GTK's layout, where a screen must not change.
  context_->loop->post([this, alive = std::weak_ptr<bool>(alive_)] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    // Walks a copy, since an observer may add or remove observers; the lookup in the live map
    // skips one that an earlier observer has just removed.
    const auto observers = orientationObservers_;
    for (const auto& [id, changed] : observers) {
      if (orientationObservers_.count(id) && changed) changed();
    }
  });
}

void GtkScreenHost::windowClosed() {
  // GTK takes the widgets down and the alerts go without an answer.
  auto alerts = std::move(alerts_);
  // A container that was moved from is not promised to be empty, and addLayer and the showing
  // check rely on it being so.
  alerts_.clear();
  for (const OpenAlert& alert : alerts) removeAlertWidget(alert.widget);
  g_signal_handlers_disconnect_by_data(overlay_, this);
  // The overlay let its children go before it told of its end: the size watch is gone.
  sizeWatch_ = nullptr;
  // Both pointers are cleared before the chain is emptied, so a flow that reacts to its end by
  // presenting is refused, and one that shows an alert is only logged.
  context_->window = nullptr;
  overlay_ = nullptr;
  // The screens hear that they have gone, so that their flows end (with
  // nothing more shown: there is no window), and their controllers are let go.
  chain_.leaveAll();
}

}  // namespace tolvex::gtk
