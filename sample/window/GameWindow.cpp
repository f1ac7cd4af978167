/*
 * Ties GTK's frame clock, input signals and GL area to ImGui and the engine. Signal handlers queue
 * pointer events and table keys; each tick applies some of them, runs the engine's frame, which
 * draws through the renderer, and asks for a render, and the render handler then puts ImGui's draw
 * data on the screen. The GL side exists between realize and unrealize, which backendReady_
 * tracks, and images are loaded as textures on first use within that span. Call play and present
 * before run.
 */
#include "window/GameWindow.h"

#include <epoxy/gl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <utility>

#include <backends/imgui_impl_opengl3.h>

namespace sample::window {
namespace {

// The keys ImGui navigates and edits with, by GDK key value.
constexpr std::array<std::pair<guint, ImGuiKey>, 16> kKeys{{
    {GDK_KEY_Tab, ImGuiKey_Tab},
    {GDK_KEY_Left, ImGuiKey_LeftArrow},
    {GDK_KEY_Right, ImGuiKey_RightArrow},
    {GDK_KEY_Up, ImGuiKey_UpArrow},
    {GDK_KEY_Down, ImGuiKey_DownArrow},
    {GDK_KEY_Page_Up, ImGuiKey_PageUp},
    {GDK_KEY_Page_Down, ImGuiKey_PageDown},
    {GDK_KEY_Home, ImGuiKey_Home},
    {GDK_KEY_End, ImGuiKey_End},
    {GDK_KEY_Delete, ImGuiKey_Delete},
    {GDK_KEY_BackSpace, ImGuiKey_Backspace},
    {GDK_KEY_space, ImGuiKey_Space},
    {GDK_KEY_Return, ImGuiKey_Enter},
    {GDK_KEY_KP_Enter, ImGuiKey_KeyPadEnter},
    {GDK_KEY_Escape, ImGuiKey_Escape},
    {GDK_KEY_ISO_Left_Tab, ImGuiKey_Tab},
}};

// The game's backdrop where the panel draws nothing.
constexpr std::array<float, 4> kBackdrop{0.09F, 0.16F, 0.28F, 1.0F};

}  // namespace

// Both callbacks capture this, so the window object must stay where it is. A tap before play, when
// there is no engine, is dropped.
GameWindow::GameWindow(Options options)
    : options_(std::move(options)),
      renderer_([this](const std::string& image) { return texture(image); },
                [this](engine::Point point) {
                  if (engine_) engine_->gui().tap(point);
                }) {
  IMGUI_CHECKVERSION();
  imgui_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Stops ImGui from writing its settings file.
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // Each key maps to itself, so KeysDown can be indexed by the ImGuiKey value that applyInput
  // stores.
  for (const auto& [keyval, key] : kKeys) io.KeyMap[key] = key;
  if (!options_.font.empty() && g_file_test(options_.font.c_str(), G_FILE_TEST_IS_REGULAR)) {
    // Latin and the general punctuation (dashes, quotes) the game's texts use.
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};
    // Rasterised at 48 pixels and scaled per control by the renderer. ImGui keeps the pointer to
    // the ranges until the atlas is built, which is why they are static.
    io.Fonts->AddFontFromFileTTF(options_.font.c_str(), 48, nullptr, kRanges);
  }

  window_ = gtk_window_new();
  // An own reference keeps the pointer valid after the person closes the window, so that run and
  // the destructor can still use it. The view gets one for the same reason.
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  view_ = gtk_gl_area_new();
  g_object_ref_sink(view_);
  // Without this the view could not take focus and its key controller would get nothing.
  gtk_widget_set_focusable(view_, TRUE);
  gtk_widget_set_hexpand(view_, TRUE);
  gtk_widget_set_vexpand(view_, TRUE);
  // Connected before the view joins the window, so that its first realize is not missed.
  g_signal_connect(view_, "realize", G_CALLBACK(onRealize), this);
  g_signal_connect(view_, "unrealize", G_CALLBACK(onUnrealize), this);
  g_signal_connect(view_, "render", G_CALLBACK(onRender), this);
  gtk_window_set_child(GTK_WINDOW(window_), view_);
  connectInput();
}

GameWindow::~GameWindow() {
  // Removed first, so that no frame runs during the teardown.
  if (tick_ != 0) gtk_widget_remove_tick_callback(view_, tick_);
  engine_ = nullptr;
  // The window goes with its view (whose unrealizing lets go of the GL
  // objects), the SDK's screens over it and the GL context; a window the
  // person closed is gone already.
  gtk_window_destroy(GTK_WINDOW(window_));
  g_object_unref(view_);
  g_object_unref(window_);
  // After the window, because unrealizing the view shuts down ImGui's GL backend, which needs the
  // context.
  ImGui::DestroyContext(imgui_);
}

void GameWindow::connectInput() {
  click_ = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click_), GDK_BUTTON_PRIMARY);
  g_signal_connect(click_, "pressed", G_CALLBACK(onPressed), this);
  g_signal_connect(click_, "released", G_CALLBACK(onReleased), this);
  // The view takes ownership of each controller; click_ and keys_ are borrowed pointers that live
  // as long as the view holds them.
  gtk_widget_add_controller(view_, GTK_EVENT_CONTROLLER(click_));

  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(onMotion), this);
  gtk_widget_add_controller(view_, motion);

  keys_ = gtk_event_controller_key_new();
  g_signal_connect(keys_, "key-pressed", G_CALLBACK(onKey), this);
  g_signal_connect(keys_, "key-released", G_CALLBACK(onKeyReleased), this);
  gtk_widget_add_controller(view_, keys_);
}

void GameWindow::play(engine::Engine& engine) {
  engine_ = &engine;
  // A second call only swaps the engine: the running callback reads engine_ anew on each tick.
  // GTK's destroy notice sets tick_ back to 0, so a dropped callback is never removed twice.
  if (tick_ != 0) return;
  tick_ = gtk_widget_add_tick_callback(view_, &GameWindow::onTick, this,
                                       [](gpointer self) { static_cast<GameWindow*>(self)->tick_ = 0; });
}

void GameWindow::present() {
  gtk_window_present(GTK_WINDOW(window_));
  // Keys go to the game at once, without a click on it first.
  gtk_widget_grab_focus(view_);
}

// Each iteration blocks until there is an event. A window not yet presented is not visible, so the
// loop would end immediately.
void GameWindow::run() {
  while (gtk_widget_get_visible(window_)) g_main_context_iteration(nullptr, TRUE);
}

void GameWindow::onRealize(GtkGLArea* area, GameWindow* self) {
  gtk_gl_area_make_current(area);
  if (GError* error = gtk_gl_area_get_error(area)) {
    // A copy, since the error belongs to the area.
    self->glError_ = error->message;
    return;
  }
  ImGui::SetCurrentContext(self->imgui_);
  const bool es = gdk_gl_context_get_use_es(gtk_gl_area_get_context(area));
  // The GLSL version has to match the kind of context: 300 es for OpenGL ES, 150 for desktop
  // OpenGL.
  if (!ImGui_ImplOpenGL3_Init(es ? "#version 300 es" : "#version 150")) {
    self->glError_ = "ImGui's OpenGL 3 renderer did not start";
    return;
  }
  // Makes the shaders and the font texture now, while the context is current.
  ImGui_ImplOpenGL3_NewFrame();
  // Set only after everything has worked; until then texture() loads nothing and onRender paints
  // just the backdrop.
  self->backendReady_ = true;
}

void GameWindow::onUnrealize(GtkGLArea* area, GameWindow* self) {
  gtk_gl_area_make_current(area);
  if (gtk_gl_area_get_error(area)) return;
  self->releaseTextures();
  // The exchange makes the shutdown run once for each successful start, and not at all when the
  // start failed.
  if (std::exchange(self->backendReady_, false)) ImGui_ImplOpenGL3_Shutdown();
}

gboolean GameWindow::onTick(GtkWidget* widget, GdkFrameClock* /*clock*/, gpointer data) {
  auto* self = static_cast<GameWindow*>(data);
  // Idles but stays installed, so frames begin as soon as there is an engine.
  if (!self->engine_) return G_SOURCE_CONTINUE;
  // Textures the frame needs are made in the view's context.
  if (self->backendReady_) gtk_gl_area_make_current(GTK_GL_AREA(widget));
  const int scale = gtk_widget_get_scale_factor(widget);
  self->renderer_.setViewport(static_cast<float>(gtk_widget_get_width(widget)),
                              static_cast<float>(gtk_widget_get_height(widget)), static_cast<float>(scale));
  ImGuiIO& io = ImGui::GetIO();
  // The fallback for the first frame or an unchanged clock, as ImGui needs a time step above zero.
  // Otherwise the step is the difference in microseconds: 16667 gives about 0.0167 seconds.
  io.DeltaTime = 1.0F / 60;
  const gint64 frameTime = gdk_frame_clock_get_frame_time(gtk_widget_get_frame_clock(widget));
  if (self->lastFrameTime_ > 0 && frameTime > self->lastFrameTime_) {
    io.DeltaTime = static_cast<float>(frameTime - self->lastFrameTime_) / 1e6F;
  }
  self->lastFrameTime_ = frameTime;
  // Before the engine's frame, so that the controls drawn in it already see this input.
  self->applyInput();
  self->engine_->frame();
  gtk_gl_area_queue_render(GTK_GL_AREA(widget));
  return G_SOURCE_CONTINUE;
}

gboolean GameWindow::onRender(GtkGLArea* /*area*/, GdkGLContext* /*context*/, GameWindow* self) {
  glClearColor(kBackdrop[0], kBackdrop[1], kBackdrop[2], kBackdrop[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!self->backendReady_) return TRUE;
  ImGui::SetCurrentContext(self->imgui_);
  // The draw data stays from the last ImGui frame, so a render without a new tick repeats the same
  // picture. Before the first frame there is none.
  if (ImDrawData* data = ImGui::GetDrawData(); data && data->Valid) ImGui_ImplOpenGL3_RenderDrawData(data);
  // Counts renders with a working backend, even one that had no draw data yet.
  ++self->rendered_;
  return TRUE;
}

void GameWindow::onPressed(GtkGestureClick* /*gesture*/, int /*presses*/, double x, double y, GameWindow* self) {
  gtk_widget_grab_focus(self->view_);
  self->input_.push_back({InputEvent::Kind::button, x, y, true});
}

void GameWindow::onReleased(GtkGestureClick* /*gesture*/, int /*presses*/, double x, double y, GameWindow* self) {
  self->input_.push_back({InputEvent::Kind::button, x, y, false});
}

void GameWindow::onMotion(GtkEventControllerMotion* /*motion*/, double x, double y, GameWindow* self) {
  self->input_.push_back({InputEvent::Kind::move, x, y});
}

// For a queue of move, press, release, move: the first frame takes the move and the press, the
// second the release, the third the last move.
void GameWindow::applyInput() {
  ImGuiIO& io = ImGui::GetIO();
  while (!input_.empty()) {
    // A copy, because pop_front destroys the queued event.
    const InputEvent event = input_.front();
    input_.pop_front();
    if (event.kind == InputEvent::Kind::key) {
      // Modifiers arrive with a key from the table; Shift pressed alone queues nothing.
      io.KeyShift = (event.modifiers & GDK_SHIFT_MASK) != 0;
      io.KeyCtrl = (event.modifiers & GDK_CONTROL_MASK) != 0;
      io.KeyAlt = (event.modifiers & GDK_ALT_MASK) != 0;
      io.KeysDown[event.key] = event.down;
      return;
    }
    io.MousePos = {static_cast<float>(event.x), static_cast<float>(event.y)};
    if (event.kind == InputEvent::Kind::button) {
      io.MouseDown[0] = event.down;
      return;
    }
  }
}

gboolean GameWindow::onKey(GtkEventControllerKey* /*keys*/, guint keyval, guint /*keycode*/, GdkModifierType state,
                           GameWindow* self) {
  // TRUE stops the key here; FALSE lets GTK pass it on to other handlers.
  return self->key(keyval, true, state) ? TRUE : FALSE;
}

void GameWindow::onKeyReleased(GtkEventControllerKey* /*keys*/, guint keyval, guint /*keycode*/,
                               GdkModifierType state, GameWindow* self) {
  self->key(keyval, false, state);
}

// Table keys are queued for press and release. Other keys count only when pressed and only if they
// stand for a character, which goes straight to ImGui without waiting in the queue. Space is in
// the table, so it arrives as a key and not as a character.
bool GameWindow::key(guint keyval, bool down, GdkModifierType state) {
  for (const auto& [gdkKey, imguiKey] : kKeys) {
    if (gdkKey == keyval) {
      input_.push_back({InputEvent::Kind::key, 0, 0, down, imguiKey, state});
      return true;
    }
  }
  if (const gunichar character = gdk_keyval_to_unicode(keyval); down && character != 0) {
    ImGui::GetIO().AddInputCharacter(character);
    return true;
  }
  return false;
}

// Returns the cached texture or loads one, with the view's GL context current, as onTick arranges.
// A failure is not remembered, so the image is tried again on the next request.
std::optional<ImTextureID> GameWindow::texture(const std::string& image) {
  if (const auto known = textures_.find(image); known != textures_.end()) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(known->second));
  }
  if (!backendReady_ || !engine_) return std::nullopt;
  const auto found = engine_->resources().loadTexture(image);
  GdkPixbuf* loaded = found ? gdk_pixbuf_new_from_file(found->path.c_str(), nullptr) : nullptr;
  if (!loaded) return std::nullopt;
  // Gives every image four bytes per pixel, which the upload below relies on.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // OpenGL's default minifying filter wants mipmaps, and none are made here.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // GL counts the row length in pixels and the pixbuf in bytes: a stride of 400 is 100 pixels. It
  // is set back to 0 afterwards, since the setting would otherwise affect later uploads such as
  // ImGui's own.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, gdk_pixbuf_get_rowstride(rgba) / 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, gdk_pixbuf_get_width(rgba), gdk_pixbuf_get_height(rgba), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, gdk_pixbuf_read_pixels(rgba));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // GL has copied the pixels by now.
  g_object_unref(rgba);
  textures_[image] = name;
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
}

void GameWindow::releaseTextures() {
  for (const auto& [image, name] : textures_) glDeleteTextures(1, &name);
  // Emptied so that a view realized again loads its images anew instead of using deleted names.
  textures_.clear();
}

}  // namespace sample::window
