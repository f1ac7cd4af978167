#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <imgui.h>

#include "engine/Engine.h"
#include "window/ImGuiRenderer.h"

namespace sample::window {

// The windowed game: a GTK 4 window whose game view is a GtkGLArea that
// draws the engine's interface with Dear ImGui over OpenGL. GTK's main loop
// drives: the engine's frame runs on the view's frame clock, then the view
// renders ImGui's draw data. Pointer, touch and keys reach ImGui; a button
// ImGui sees clicked is tapped in the engine. The SDK's GTK screens lie over
// the view (the host is started on it). Main thread only, after gtk_init().
class GameWindow {
 public:
  struct Options {
    std::string title = "Tolvex sample";
    int width = 405;  // the view's size in logical pixels
    int height = 720;
    std::filesystem::path font;  // a TrueType font for the panel; ImGui's own when empty or missing
  };

  explicit GameWindow(Options options);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // What the engine draws with.
  [[nodiscard]] ImGuiRenderer& renderer() { return renderer_; }
  // The engine to run on each frame (its taps come from the renderer); it outlives the window.
  void play(engine::Engine& engine);
  void present();
  // Runs GTK's main loop until the window is closed.
  void run();

  [[nodiscard]] GtkWidget* window() const { return window_; }
  // The game's view, under which the SDK's screens are laid.
  [[nodiscard]] GtkWidget* view() const { return view_; }
  // The gesture that takes the view's presses, releases and touches.
  [[nodiscard]] GtkGesture* pointerGesture() const { return click_; }
  // The controller that takes the view's keys.
  [[nodiscard]] GtkEventController* keyController() const { return keys_; }
  // Frames the view has rendered.
  [[nodiscard]] std::uint64_t renderedFrames() const { return rendered_; }
  // Whether the view has a GL context ImGui draws with; the reason when it has not.
  [[nodiscard]] bool drawing() const { return backendReady_; }
  [[nodiscard]] const std::string& glError() const { return glError_; }

 private:
  // Input as it comes, for the next frames.
  struct InputEvent {
    enum class Kind { move, button, key };
    Kind kind;
    double x = 0;  // the pointer's, for a move or a button
    double y = 0;
    bool down = false;  // a press, for a button or a key
    ImGuiKey key = 0;
    GdkModifierType modifiers{};
  };

  static void onRealize(GtkGLArea* area, GameWindow* self);
  static void onUnrealize(GtkGLArea* area, GameWindow* self);
  static gboolean onRender(GtkGLArea* area, GdkGLContext* context, GameWindow* self);
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  static void onPressed(GtkGestureClick* gesture, int presses, double x, double y, GameWindow* self);
  static void onReleased(GtkGestureClick* gesture, int presses, double x, double y, GameWindow* self);
  static void onMotion(GtkEventControllerMotion* motion, double x, double y, GameWindow* self);
  static gboolean onKey(GtkEventControllerKey* keys, guint keyval, guint keycode, GdkModifierType state,
                        GameWindow* self);
  static void onKeyReleased(GtkEventControllerKey* keys, guint keyval, guint keycode, GdkModifierType state,
                            GameWindow* self);

  void connectInput();
  // The queued input up to and including one press or release: ImGui sees a
  // press and its release in different frames, however quick the tap.
  void applyInput();
  bool key(guint keyval, bool down, GdkModifierType state);
  std::optional<ImTextureID> texture(const std::string& image);
  void releaseTextures();

  Options options_;
  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  GtkGesture* click_ = nullptr;
  GtkEventController* keys_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  ImGuiRenderer renderer_;
  engine::Engine* engine_ = nullptr;
  guint tick_ = 0;
  bool backendReady_ = false;
  std::string glError_;
  std::deque<InputEvent> input_;
  std::map<std::string, unsigned> textures_;  // GL texture names by image
  std::uint64_t rendered_ = 0;
  gint64 lastFrameTime_ = 0;
};

}  // namespace sample::window
