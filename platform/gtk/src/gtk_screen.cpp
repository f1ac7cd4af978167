/*
 * Draws one screen from its definition as a tree of GTK widgets and keeps what the program changes
 * on it: texts, images, visibility, frames and animations. create() builds the widgets; after that
 * the root box's allocation hook calls layout(), which works out the frames and hands them to the
 * frame boxes. Frame changes are stored as offsets and only queue an allocation, so drawing
 * follows later. While something moves or fades, a tick callback keeps the frames coming, but the
 * end of a move comes from the shared context's loop. release() drops the handlers and the owner.
 */
#include "gtk_screen.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "frame_box.h"
#include "tolvex/gtk/gtk_snapshot.h"
#include "gtk_theme.h"

namespace tolvex::gtk {
namespace {

// Belongs to a button's signal connection, which deletes it. The screen is held weakly, because
// the screen owns the button and a strong pointer here would close a circle that keeps both alive.
struct ClickTarget {
  std::weak_ptr<GtkScreen> screen;
  platform::Action action;
};

// Eases in and out, as a view animation does by default.
double eased(double progress) {
  // The two halves meet in the middle: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875, so
  // the move is slow at both ends.
  return progress < 0.5 ? 2 * progress * progress : 1 - std::pow(-2 * progress + 2, 2) / 2;
}

// The fraction of the time that has passed: 250000 microseconds into 0.5 seconds is 0.5. A frame's
// time can lie a little before the start or past the end, so the result is held to 0..1. A
// duration of zero or less counts as finished, which also avoids dividing by zero.
double progressAt(std::int64_t startMicros, double seconds, std::int64_t nowMicros) {
  if (seconds <= 0) return 1;
  return std::clamp(static_cast<double>(nowMicros - startMicros) / (seconds * 1e6), 0.0, 1.0);
}

// Used on offsets from the defined frames, not on the frames themselves: from x 0 to x 40 at t
// 0.125 gives 5.
platform::Rect between(const platform::Rect& from, const platform::Rect& to, double t) {
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return {mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width), mix(from.height, to.height)};
}

float xAlignOf(const std::string& align, float fallback) {
  if (align == "left") return 0;
  if (align == "center") return 0.5F;
  if (align == "right") return 1;
  return fallback;
}

}  // namespace

ScreenContext::ScreenContext(std::filesystem::path resources)
    : resourcesDir(std::move(resources)) {}

ScreenContext::~ScreenContext() {
  for (const auto& [path, texture] : textures_) {
    if (texture) g_object_unref(texture);
  }
}

// The pointer is borrowed: the cache keeps the reference until the context is destroyed, so
// callers do not release it.
GdkTexture* ScreenContext::texture(const std::string& image) {
  if (const auto found = textures_.find(image); found != textures_.end()) return found->second;
  const std::filesystem::path path = resourcesDir / image;
  GError* error = nullptr;
  GdkTexture* loaded = gdk_texture_new_from_filename(path.c_str(), &error);
  if (!loaded) {
    log(fmt::format("[GtkScreen] the image \"{}\" cannot be shown: {}", image,
                    error ? error->message : "it cannot be read"));
    if (error) g_error_free(error);
  }
  // A failed load is cached too, as null, so a missing image is logged once and not tried again.
  textures_[image] = loaded;
  return loaded;
}

void ScreenContext::log(const std::string& line) const {
  if (logLine) {
    logLine(line);
  } else {
    g_printerr("tolvex: %s\n", line.c_str());
  }
}

// Without a loop the task runs at once, inside this call: an animated frame then jumps to its end,
// and done is called before animateFrame returns.
void ScreenContext::after(double seconds, platform::Task task) const {
  if (loop) {
    loop->postAfter(seconds, std::move(task));
  } else {
    task();
  }
}

GtkScreen::GtkScreen(std::string identifier, views::ScreenDefinition definition, std::shared_ptr<ScreenContext> context)
    : identifier_(std::move(identifier)), definition_(std::move(definition)), context_(std::move(context)) {}

std::shared_ptr<GtkScreen> GtkScreen::create(std::string identifier, views::ScreenDefinition definition,
                                             std::shared_ptr<ScreenContext> context) {
  std::shared_ptr<GtkScreen> screen(new GtkScreen(std::move(identifier), std::move(definition), std::move(context)));
  // This must wait until a shared pointer owns the screen: connectButton takes weak_from_this,
  // which is empty during construction, and the buttons would then not reach the screen.
  screen->build();
  return screen;
}

std::shared_ptr<GtkScreen> GtkScreen::gameScreen(std::shared_ptr<ScreenContext> context) {
  // build() is not run here, so this screen has no root widget and no controls, hence the checks
  // of root_ elsewhere.
  return std::shared_ptr<GtkScreen>(new GtkScreen("GameRoot", views::ScreenDefinition{}, std::move(context)));
}

// Someone else may still hold the widgets, so the callbacks that carry the address of this screen
// or of a control are taken off before that memory goes. Only then does the root leave its parent
// and lose the reference taken in build().
GtkScreen::~GtkScreen() {
  webViews_.clear();
  if (!root_) return;
  // Whoever still holds a text view's scrollbar no longer reaches its control.
  for (auto& [name, control] : controls_) {
    if (control.buffer) {
      g_signal_handlers_disconnect_by_data(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(control.widget)),
                                           &control);
    }
  }
  if (tickId_) gtk_widget_remove_tick_callback(root_, tickId_);
  setAllocationHook(TVX_FRAME_BOX(root_), nullptr);
  if (gtk_widget_get_parent(root_)) gtk_widget_unparent(root_);
  g_object_unref(root_);
}

void GtkScreen::build() {
  // A new widget's reference is floating; sinking it makes the screen an owner, so the root
  // survives being taken out of its parent.
  root_ = GTK_WIDGET(g_object_ref_sink(newFrameBox()));
  gtk_widget_set_name(root_, widgetName(identifier_).c_str());
  gtk_widget_add_css_class(root_, "tvx-screen");
  gtk_widget_set_halign(root_, GTK_ALIGN_FILL);
  gtk_widget_set_valign(root_, GTK_ALIGN_FILL);
  setAllocationHook(TVX_FRAME_BOX(root_), [this](int width, int height) { layout(width, height); });
  for (const views::ControlDefinition& definition : definition_.controls) {
    // Signal handlers keep this entry's address, and the entry points into definition_, so neither
    // may move once the screen is built.
    Control& control = controls_[definition.name];
    control.definition = &definition;
    control.widget = makeWidget(definition, control);
    gtk_widget_set_name(control.widget, widgetName(identifier_, definition.name).c_str());
    // Controls lie in containers and buttons; anything else holds none.
    GtkWidget* parent = root_;
    // Only controls already made are found, so a container has to come before its contents in the
    // definition; otherwise they land in the root.
    if (const Control* container = find(definition.parent); container && container->box) {
      parent = container->box;
      // What lies in a button is laid out over all of it, not within its caption's padding.
      if (container->definition->kind == "button") gtk_widget_add_css_class(container->widget, "tvx-holding-button");
    }
    gtk_widget_set_parent(control.widget, parent);
    gtk_widget_set_visible(control.widget, !definition.hidden);
    showText(control);
    showImage(control);
  }
  setPresentationStyle(presentationStyle_);
}

// Fills in the pointers by which other methods later tell the kinds apart: buffer marks a
// scrolling text, label together with picture a button, and box a place for other controls. box is
// the control's own widget only for plain containers; in a button or a scroll control it lies
// inside.
GtkWidget* GtkScreen::makeWidget(const views::ControlDefinition& definition, Control& control) {
  const std::string& kind = definition.kind;
  const std::string& align = definition.style.align;
  if (kind == "button") {
    GtkWidget* button = gtk_button_new();
    gtk_widget_add_css_class(button, "tvx-button");
    if (definition.text.empty() && !definition.image.empty()) gtk_widget_add_css_class(button, "tvx-image-button");
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(content, align == "left" ? GTK_ALIGN_START : align == "right" ? GTK_ALIGN_END : GTK_ALIGN_CENTER);
    control.picture = gtk_picture_new();
    gtk_picture_set_can_shrink(GTK_PICTURE(control.picture), TRUE);
    gtk_picture_set_content_fit(GTK_PICTURE(control.picture), GTK_CONTENT_FIT_CONTAIN);
    gtk_widget_set_hexpand(control.picture, TRUE);
    control.label = gtk_label_new(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(control.label), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(content), control.picture);
    gtk_box_append(GTK_BOX(content), control.label);
    // The caption fills the button; controls the definition puts in it lie above.
    control.box = newFrameBox();
    // No frame is stored on the content, so the box gives it its full size.
    gtk_widget_set_parent(content, control.box);
    gtk_button_set_child(GTK_BUTTON(button), control.box);
    connectButton(button, definition);
    return button;
  }
  if (kind == "label") {
    control.label = gtk_label_new(nullptr);
    gtk_label_set_wrap(GTK_LABEL(control.label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(control.label), xAlignOf(align, 0));
    gtk_label_set_justify(GTK_LABEL(control.label), align == "center"  ? GTK_JUSTIFY_CENTER
                                                    : align == "right" ? GTK_JUSTIFY_RIGHT
                                                                       : GTK_JUSTIFY_LEFT);
    gtk_widget_add_css_class(control.label, "tvx-label");
    return control.label;
  }
  if (kind == "text") {
    GtkWidget* scrolled = gtk_scrolled_window_new();
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
    control.buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    // Both handlers get the control itself, and the destructor disconnects them by that same
    // address.
    g_signal_connect(scroll, "changed", G_CALLBACK(onScrollRange), &control);
    g_signal_connect(scroll, "value-changed", G_CALLBACK(onScrolled), &control);
    gtk_widget_add_css_class(scrolled, "tvx-text");
    return scrolled;
  }
  if (kind == "scroll") {
    // Its children lie in the content, which scrolls when it is larger.
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    control.box = newFrameBox();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), control.box);
    gtk_widget_add_css_class(scrolled, "tvx-scroll");
    return scrolled;
  }
  if (kind == "image") {
    control.picture = gtk_picture_new();
    gtk_picture_set_can_shrink(GTK_PICTURE(control.picture), TRUE);
    gtk_picture_set_content_fit(GTK_PICTURE(control.picture), GTK_CONTENT_FIT_CONTAIN);
    gtk_widget_add_css_class(control.picture, "tvx-image");
    return control.picture;
  }
  // "view", "web" and kinds this host does not know: containers.
  control.box = newFrameBox();
  gtk_widget_add_css_class(control.box, ("tvx-" + kind).c_str());
  return control.box;
}

void GtkScreen::connectButton(GtkWidget* button, const views::ControlDefinition& definition) {
  if (definition.action.empty()) return;
  auto* target = new ClickTarget{weak_from_this(), platform::Action{definition.action, definition.tag}};
  const auto clicked = +[](GtkButton* /*button*/, gpointer data) {
    const auto* click = static_cast<const ClickTarget*>(data);
    // Copied first, since the handler may bring down the button and with it the target.
    const platform::Action action = click->action;
    if (const auto screen = click->screen.lock()) screen->press(action);
  };
  g_signal_connect_data(button, "clicked", G_CALLBACK(clicked), target,
                        [](gpointer data, GClosure*) { delete static_cast<ClickTarget*>(data); }, GConnectFlags{});
}

void GtkScreen::press(const platform::Action& action) {
  // The handler may dismiss this screen, which releases it: hold it meanwhile.
  const auto self = shared_from_this();
  // Copied because release() clears the member, which would otherwise destroy the function while
  // it runs.
  const auto handler = actionHandler_;
  const auto owner = owner_;
  if (handler) handler(action);
}

GtkScreen::Control* GtkScreen::find(const std::string& name) {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : &found->second;
}

const GtkScreen::Control* GtkScreen::find(const std::string& name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : &found->second;
}

void GtkScreen::showText(Control& control) {
  // A text set by the program wins over the definition's, even when it is empty.
  const std::string shown = control.text.value_or(control.definition->text);
  if (control.buffer) {
    gtk_text_buffer_set_text(control.buffer, shown.c_str(), static_cast<int>(shown.size()));
  } else if (control.label) {
    gtk_label_set_text(GTK_LABEL(control.label), shown.c_str());
    // Only a button has both. A plain label is itself the control's widget, whose visibility
    // belongs to setHidden, so it is left alone here.
    if (control.picture) gtk_widget_set_visible(control.label, !shown.empty());
  }
}

void GtkScreen::showImage(Control& control) {
  if (!control.picture) return;
  const std::string shown = control.image.value_or(control.definition->image);
  GdkTexture* texture = shown.empty() ? nullptr : context_->texture(shown);
  gtk_picture_set_paintable(GTK_PICTURE(control.picture), texture ? GDK_PAINTABLE(texture) : nullptr);
  // A button without a picture shows its caption alone.
  if (control.label) gtk_widget_set_visible(control.picture, texture != nullptr);
}

void GtkScreen::setText(const std::string& name, const std::string& text) {
  Control* control = find(name);
  if (!control) return;
  control->text = text;
  showText(*control);
}

std::string GtkScreen::text(const std::string& name) const {
  const Control* control = find(name);
  return control ? control->text.value_or(control->definition->text) : std::string();
}

void GtkScreen::setHidden(const std::string& name, bool hidden) {
  Control* control = find(name);
  if (!control) return;
  control->hidden = hidden;
  gtk_widget_set_visible(control->widget, !hidden);
}

bool GtkScreen::isHidden(const std::string& name) const {
  const Control* control = find(name);
  return control && control->hidden.value_or(control->definition->hidden);
}

void GtkScreen::setEnabled(const std::string& name, bool enabled) {
  Control* control = find(name);
  if (!control) return;
  control->enabled = enabled;
  gtk_widget_set_sensitive(control->widget, enabled);
}

bool GtkScreen::isEnabled(const std::string& name) const {
  const Control* control = find(name);
  // An unknown name counts as enabled, just as isHidden counts it as shown; the setters ignore it.
  return !control || control->enabled;
}

void GtkScreen::scrollToEnd(const std::string& name) {
  Control* control = find(name);
  if (!control || !control->buffer) return;
  // The text is laid out over the next frames, and only once the screen is
  // in the window: the view follows its end as it grows, until someone scrolls.
  control->followEnd = true;
  // Called directly as well, since text that is already laid out may bring no further change of
  // the range.
  onScrollRange(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(control->widget)), control);
}

// Runs when the scroll range changes. The end is the upper bound less the page: 1000 high with 200
// visible puts the value at 800. The scrolling flag marks the move as the screen's own, because
// setting the value calls onScrolled before it returns.
void GtkScreen::onScrollRange(GtkAdjustment* scroll, gpointer data) {
  auto* control = static_cast<Control*>(data);
  if (!control->followEnd) return;
  control->scrolling = true;
  gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll) - gtk_adjustment_get_page_size(scroll));
  control->scrolling = false;
}

// Decides after a person's scrolling whether to go on following the end: at 1000 high with 200
// visible, a value of 799 still counts as the end and 798 does not.
void GtkScreen::onScrolled(GtkAdjustment* scroll, gpointer data) {
  auto* control = static_cast<Control*>(data);
  if (control->scrolling) return;
  control->followEnd = gtk_adjustment_get_value(scroll) + gtk_adjustment_get_page_size(scroll) >=
                       gtk_adjustment_get_upper(scroll) - 1;
}

void GtkScreen::setImage(const std::string& name, const std::string& image) {
  Control* control = find(name);
  if (!control) return;
  control->image = image;
  showImage(*control);
}

std::string GtkScreen::image(const std::string& name) const {
  const Control* control = find(name);
  return control ? control->image.value_or(control->definition->image) : std::string();
}

// A control at rest answers its stored offset, which may be none; a moving one answers the point
// it has reached. When its time is up the move stays at its target until the loop's task clears
// it.
std::optional<platform::Rect> GtkScreen::displayedOffset(const Control& control, std::int64_t nowMicros) const {
  if (!control.animation) return control.frameOffset;
  const Animation& move = *control.animation;
  return between(move.from, move.to, eased(progressAt(move.startMicros, move.seconds, nowMicros)));
}

// With a time, moving controls are placed where they are at that moment; without one, the stored
// offsets are used and running moves are ignored.
views::ScreenLayout GtkScreen::laidOut(const platform::Size& view, std::optional<std::int64_t> nowMicros) const {
  views::LayoutInput input;
  input.view = view;
  // No system bars cover a desktop window; the scrolled windows scroll by themselves.
  input.frameOffset = [this, nowMicros](const std::string& name) -> std::optional<platform::Rect> {
    const Control* control = find(name);
    if (!control) return std::nullopt;
    return nowMicros ? displayedOffset(*control, *nowMicros) : control->frameOffset;
  };
  return views::ScreenLayout(definition_, input);
}

// During a move this answers the frame from before it, since the new offset is stored only at the
// end. A name without a placement gives an empty rectangle.
platform::Rect GtkScreen::frame(const std::string& name) const {
  const views::ScreenLayout layout = laidOut(viewSize(), std::nullopt);
  const views::Placement* placed = layout.placement(name);
  return placed ? placed->frame : platform::Rect{};
}

void GtkScreen::setFrame(const std::string& name, const platform::Rect& frame) {
  Control* control = find(name);
  if (!control) return;
  // Stored relative to the defined frame at the present size, so after a resize the offset applies
  // to wherever the definition then puts the control.
  control->frameOffset = views::offsetBetween(laidOut(viewSize(), std::nullopt).definedFrame(name), frame);
  // Ends a running move; its task on the loop then finds no animation and only calls done.
  control->animation.reset();
  if (root_) gtk_widget_queue_allocate(root_);
}

// Starts from wherever the control is shown now, so a move begun during another takes over without
// a jump. done is called even when there is no such control or the screen has gone before the end.
void GtkScreen::animateFrame(const std::string& name, const platform::Rect& to, double seconds,
                             std::function<void()> done) {
  Control* control = find(name);
  std::uint64_t number = 0;
  std::optional<platform::Rect> target;
  if (control) {
    const std::int64_t now = g_get_monotonic_time();
    // Taken against the layout of now, so that the move ends where the window then puts it.
    target = views::offsetBetween(laidOut(viewSize(), std::nullopt).definedFrame(name), to);
    control->animation =
        Animation{displayedOffset(*control, now).value_or(platform::Rect{}), *target, now, seconds, number = ++lastAnimation_};
    tickWhileMoving();
  }
  // The move ends on the SDK's loop, which calls done on its main thread,
  // whether the window drew the frames or not.
  context_->after(seconds, [weak = weak_from_this(), name, target, number, done = std::move(done)] {
    if (const auto self = weak.lock()) {
      Control* moving = self->find(name);
      // The number tells moves apart: if move 2 began while move 1 ran, the task of move 1 finds
      // number 2, leaves the control alone and still calls done.
      if (moving && moving->animation && moving->animation->number == number) {
        moving->frameOffset = target;
        moving->animation.reset();
        if (self->root_) gtk_widget_queue_allocate(self->root_);
      }
    }
    if (done) done();
  });
}

// Works out the frames for a single moment, the frame clock's, so controls that move together stay
// in step. Without a clock it takes the monotonic time, which shares the clock's time base and
// that of the stored start times.
void GtkScreen::layout(int width, int height) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(root_);
  const std::int64_t now = clock ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();
  const views::ScreenLayout layout =
      laidOut({static_cast<double>(width), static_cast<double>(height)}, now);
  for (const views::ControlDefinition& definition : definition_.controls) {
    const Control* control = find(definition.name);
    const views::Placement* placed = layout.placement(definition.name);
    if (!control || !control->widget || !placed) continue;
    // The box then asks for the size of its content, from which the scrolled window knows how far
    // it can scroll.
    if (definition.isScroll()) setContentSize(TVX_FRAME_BOX(control->box), placed->contentSize);
    // A box further down that keeps its size is not laid out again by itself.
    if (placeChild(control->widget, placed->frame, false) && !definition.parent.empty()) {
      if (GtkWidget* parent = gtk_widget_get_parent(control->widget)) gtk_widget_queue_allocate(parent);
    }
  }
}

// Until the root is in the window and has been allocated it has no size of its own, so the
// window's is used; frames can thus be asked for and set before the screen is drawn.
platform::Size GtkScreen::viewSize() const {
  if (root_ && gtk_widget_get_parent(root_) && gtk_widget_get_width(root_) > 0) {
    return {static_cast<double>(gtk_widget_get_width(root_)), static_cast<double>(gtk_widget_get_height(root_))};
  }
  return context_->windowSize ? context_->windowSize() : platform::Size{};
}

void GtkScreen::setPresentationStyle(platform::PresentationStyle style) {
  presentationStyle_ = style;
  if (!root_) return;
  // A screen of its own covers the game; one over it lets the game show through.
  const bool opaque = style == platform::PresentationStyle::fullScreen && !definition_.style.background;
  if (opaque) {
    gtk_widget_add_css_class(root_, "tvx-opaque");
  } else {
    gtk_widget_remove_css_class(root_, "tvx-opaque");
  }
}

// The game's screen has no root, so its image is that of the context's window.
std::vector<std::uint8_t> GtkScreen::snapshotPNG() const { return gtk::snapshotPNG(root_ ? root_ : context_->window); }

std::shared_ptr<platform::WebView> GtkScreen::attachWebView(const std::string& container) {
  const Control* control = find(container);
  // Only a plain container takes web content: the box of a button or a scroll control is a widget
  // inside the control, so those give null, as do unknown names.
  if (!control || !control->box || control->box != control->widget) return nullptr;
  // An earlier web view in this container is let go first; both would bear the same widget name.
  webViews_.erase(container);
  auto web = std::make_shared<GtkWebView>(context_->web, widgetName(identifier_, container) + "-web");
  // Beneath whatever the definition puts in the same container.
  gtk_widget_insert_after(web->widget(), control->box, nullptr);
  webViews_[container] = web;
  return web;
}

void GtkScreen::setActionHandler(std::function<void(const platform::Action& action)> handler) {
  actionHandler_ = std::move(handler);
}

// Starts from the opacity shown now, so a fade begun during another goes on from there. Fades are
// linear, unlike the moves of frames. A duration of zero or less sets the opacity at once and
// drops a running fade.
void GtkScreen::fadeTo(double opacity, double seconds) {
  if (!root_) return;
  if (seconds <= 0) {
    fade_.reset();
    gtk_widget_set_opacity(root_, opacity);
    return;
  }
  fade_ = Fade{gtk_widget_get_opacity(root_), opacity, g_get_monotonic_time(), seconds};
  tickWhileMoving();
}

void GtkScreen::presentationChanged(platform::PresentationChange change) {
  // The handler may let go of this screen's controller: hold both meanwhile.
  const auto self = shared_from_this();
  // Copied as in press(), since release() may clear the members while the handler runs.
  const auto handler = presentationHandler_;
  const auto owner = owner_;
  if (handler) handler(change);
}

void GtkScreen::release() {
  // A dismissed screen loads nothing more, though its controller may hold it a while.
  for (const auto& entry : webViews_) entry.second->stopLoading();
  // The handlers go along with the owner, because whatever they captured stays alive for as long
  // as they do.
  actionHandler_ = nullptr;
  presentationHandler_ = nullptr;
  owner_.reset();
}

// One callback serves the fade and the moves together; an id of 0 means that none is installed.
void GtkScreen::tickWhileMoving() {
  if (!tickId_ && root_) tickId_ = gtk_widget_add_tick_callback(root_, onTick, this, nullptr);
}

// Sets the opacity of a fade directly, but for moves only asks for an allocation, in which
// layout() works out the positions. It goes on until the loop's tasks have cleared the animations,
// even if these have already reached their targets.
gboolean GtkScreen::onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<GtkScreen*>(data);
  const std::int64_t now = gdk_frame_clock_get_frame_time(clock);
  if (self->fade_) {
    const Fade& fade = *self->fade_;
    const double t = progressAt(fade.startMicros, fade.seconds, now);
    gtk_widget_set_opacity(widget, fade.from + (fade.to - fade.from) * t);
    if (t >= 1) self->fade_.reset();
  }
  const bool moving = std::any_of(self->controls_.begin(), self->controls_.end(),
                                  [](const auto& entry) { return entry.second.animation.has_value(); });
  if (moving) gtk_widget_queue_allocate(widget);
  if (moving || self->fade_) return G_SOURCE_CONTINUE;
  // GTK drops the callback on the return below. With the old id left here, tickWhileMoving would
  // not add another, and the destructor would try to remove one that is gone.
  self->tickId_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace tolvex::gtk
