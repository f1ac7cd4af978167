#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtk_web_view.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/screen.h"
#include "tolvex/views/screen_definitions.h"
#include "tolvex/views/screen_layout.h"

namespace tolvex::gtk {

// What the screens of one host share: the resources, the loop that times
// their animations, the log, the window's size, the web views' context and
// the images loaded so far.
class ScreenContext {
 public:
  explicit ScreenContext(std::filesystem::path resourcesDir);
  ~ScreenContext();
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;

  // The image at that path in the resources; none (and a log line, once) when
  // it cannot be read.
  GdkTexture* texture(const std::string& image);
  void log(const std::string& line) const;
  // Runs the task after the delay on the SDK's loop; at once without one.
  void after(double seconds, platform::Task task) const;

  std::filesystem::path resourcesDir;
  platform::RunLoop* loop = nullptr;
  std::function<void(const std::string&)> logLine;
  std::function<platform::Size()> windowSize;
  // The widget the window draws the game and the screens in: the snapshot of the game's screen.
  GtkWidget* window = nullptr;
  std::shared_ptr<WebViewContext> web = std::make_shared<WebViewContext>();

 private:
  std::map<std::string, GdkTexture*> textures_;
};

// A screen drawn with GTK: its view is a frame box over the game, its
// controls widgets laid out by views::ScreenLayout (frames "N%±P" of the
// parent's size, fits, and the offsets of frames set), moved on the frame
// clock while animating; a scroll container is a GtkScrolledWindow over a
// frame box of its content's size.
class GtkScreen final : public platform::Screen, public std::enable_shared_from_this<GtkScreen> {
 public:
  static std::shared_ptr<GtkScreen> create(std::string identifier, views::ScreenDefinition definition,
                                           std::shared_ptr<ScreenContext> context);
  // The game's own view: no controls, and a snapshot of the whole window.
  static std::shared_ptr<GtkScreen> gameScreen(std::shared_ptr<ScreenContext> context);
  ~GtkScreen() override;
  GtkScreen(const GtkScreen&) = delete;
  GtkScreen& operator=(const GtkScreen&) = delete;

  [[nodiscard]] std::string identifier() const override { return identifier_; }
  void setText(const std::string& control, const std::string& text) override;
  [[nodiscard]] std::string text(const std::string& control) const override;
  void setHidden(const std::string& control, bool hidden) override;
  [[nodiscard]] bool isHidden(const std::string& control) const override;
  void setEnabled(const std::string& control, bool enabled) override;
  [[nodiscard]] bool isEnabled(const std::string& control) const override;
  void scrollToEnd(const std::string& control) override;
  void setImage(const std::string& control, const std::string& image) override;
  [[nodiscard]] std::string image(const std::string& control) const override;
  [[nodiscard]] platform::Rect frame(const std::string& control) const override;
  void setFrame(const std::string& control, const platform::Rect& frame) override;
  void animateFrame(const std::string& control, const platform::Rect& to, double seconds,
                    std::function<void()> done) override;
  [[nodiscard]] platform::Size viewSize() const override;
  void setPresentationStyle(platform::PresentationStyle style) override;
  [[nodiscard]] std::vector<std::uint8_t> snapshotPNG() const override;
  std::shared_ptr<platform::WebView> attachWebView(const std::string& container) override;
  void setActionHandler(std::function<void(const platform::Action& action)> handler) override;
  void setPresentationHandler(std::function<void(platform::PresentationChange change)> handler) override {
    presentationHandler_ = std::move(handler);
  }
  void setOwner(std::shared_ptr<void> owner) override { owner_ = std::move(owner); }

  // The screen's view; none for the game's screen.
  [[nodiscard]] GtkWidget* widget() const { return root_; }
  // Fades the view to that opacity over the time, on the frame clock.
  void fadeTo(double opacity, double seconds);
  // Tells the presentation handler, as the host does.
  void presentationChanged(platform::PresentationChange change);
  // Drops the controller and the handlers, as a dismissal does.
  void release();

 private:
  // Frames set, and their moves, are kept as offsets from where the
  // definition puts the control (see views::ScreenLayout).
  struct Animation {
    platform::Rect from;
    platform::Rect to;
    std::int64_t startMicros = 0;
    double seconds = 0;
    std::uint64_t number = 0;
  };
  struct Control {
    const views::ControlDefinition* definition = nullptr;
    GtkWidget* widget = nullptr;
    // Where the controls that lie in this one go: a container's own box, a button's inner one.
    GtkWidget* box = nullptr;
    GtkWidget* label = nullptr;    // a button's caption
    GtkWidget* picture = nullptr;  // a button's or an image's picture
    GtkTextBuffer* buffer = nullptr;
    // A text view kept scrolled to its end as its text grows; set while this host scrolls it.
    bool followEnd = false;
    bool scrolling = false;
    std::optional<std::string> text;
    std::optional<std::string> image;
    std::optional<bool> hidden;
    bool enabled = true;
    std::optional<platform::Rect> frameOffset;
    std::optional<Animation> animation;
  };
  struct Fade {
    double from = 1;
    double to = 1;
    std::int64_t startMicros = 0;
    double seconds = 0;
  };

  GtkScreen(std::string identifier, views::ScreenDefinition definition, std::shared_ptr<ScreenContext> context);
  void build();
  GtkWidget* makeWidget(const views::ControlDefinition& definition, Control& control);
  void connectButton(GtkWidget* button, const views::ControlDefinition& definition);
  void press(const platform::Action& action);
  void layout(int width, int height);
  // The screen laid out in a view of that size, each control at its frame
  // set, or where its move has brought it by `nowMicros` (when given).
  [[nodiscard]] views::ScreenLayout laidOut(const platform::Size& view, std::optional<std::int64_t> nowMicros) const;
  [[nodiscard]] std::optional<platform::Rect> displayedOffset(const Control& control, std::int64_t nowMicros) const;
  void showText(Control& control);
  void showImage(Control& control);
  void tickWhileMoving();
  static void onScrollRange(GtkAdjustment* scroll, gpointer control);
  static void onScrolled(GtkAdjustment* scroll, gpointer control);
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  Control* find(const std::string& name);
  [[nodiscard]] const Control* find(const std::string& name) const;

  std::string identifier_;
  views::ScreenDefinition definition_;
  std::shared_ptr<ScreenContext> context_;
  GtkWidget* root_ = nullptr;
  std::map<std::string, Control> controls_;
  std::map<std::string, std::shared_ptr<GtkWebView>> webViews_;
  platform::PresentationStyle presentationStyle_ = platform::PresentationStyle::fullScreen;
  std::function<void(const platform::Action&)> actionHandler_;
  std::function<void(platform::PresentationChange)> presentationHandler_;
  std::shared_ptr<void> owner_;
  std::optional<Fade> fade_;
  guint tickId_ = 0;
  std::uint64_t lastAnimation_ = 0;
};

}  // namespace tolvex::gtk
