#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tolvex/platform/web_view.h"

namespace tolvex::gtk {

// What the SDK's web views of one host share: a network session and a web
// context of their own, on which the page-command schemes are registered (a
// game's own web views keep the default context and see none of them).
class WebViewContext {
 public:
  WebViewContext();
  ~WebViewContext();
  WebViewContext(const WebViewContext&) = delete;
  WebViewContext& operator=(const WebViewContext&) = delete;

  [[nodiscard]] WebKitNetworkSession* session() const { return session_; }
  [[nodiscard]] WebKitWebContext* context() const { return context_; }
  // Addresses of the scheme answer an empty page, so that their navigation
  // reaches the response decision, where WebKit names the frame; once per scheme.
  void registerCommandScheme(const std::string& scheme);

 private:
  WebKitNetworkSession* session_;
  WebKitWebContext* context_;
  std::set<std::string> schemes_;
};

// A WebKitGTK web view. Every navigation, the view's own loads included, goes
// through the decider ("decide-policy"); only web addresses and the blank
// pages load, whatever it answers. A command scheme's address is let through
// to the response decision, which names its frame, and refused there. A page
// has loaded when its main resource answered below 400, anything else failed.
// Loads that end because the decider refused them or a newer load replaced
// them report nothing.
class GtkWebView final : public platform::WebView, public std::enable_shared_from_this<GtkWebView> {
 public:
  GtkWebView(std::shared_ptr<WebViewContext> context, const std::string& name);
  ~GtkWebView() override;
  GtkWebView(const GtkWebView&) = delete;
  GtkWebView& operator=(const GtkWebView&) = delete;

  void load(const std::string& url) override;
  [[nodiscard]] std::string currentURL() const override;
  void setNavigationDecider(std::function<bool(const platform::Navigation& navigation)> decide) override;
  void setCommandSchemes(std::vector<std::string> schemes) override;
  void setLoadHandlers(std::function<void()> loaded, std::function<void(const std::string& error)> failed) override;
  void setScrollEnabled(bool enabled) override;
  void setScrollIndicatorShown(bool shown) override;
  void setUserInteractionEnabled(bool enabled) override;
  void setClearBackground(bool clear) override;
  void scrollToTop() override;

  [[nodiscard]] GtkWidget* widget() const { return GTK_WIDGET(view_); }
  // Ends the page's load, telling nothing: its screen has gone.
  void stopLoading();

 private:
  // A command's navigation waiting for its response decision.
  struct PendingCommand {
    std::string url;
    std::uint64_t touch;
  };

  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static gboolean onInput(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);
  gboolean decideNavigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  gboolean decideResponse(WebKitPolicyDecision* decision);
  [[nodiscard]] bool isCommand(const std::string& url) const;
  bool decide(const platform::Navigation& navigation);
  void finished();
  void failed(const std::string& error);
  void applyPageStyle();

  std::shared_ptr<WebViewContext> context_;
  WebKitWebView* view_;
  GtkEventController* input_;
  std::function<bool(const platform::Navigation&)> decide_;
  std::function<void()> loaded_;
  std::function<void(const std::string&)> failed_;
  std::vector<std::string> commandSchemes_;
  std::deque<PendingCommand> pendingCommands_;
  // The page the main frame shows: the address of its last committed load.
  std::string committedURL_;
  // Presses, taps and keys the view has had; WebKit's own gesture flag also
  // holds for what timers set by one touch do, so it cannot count touches.
  std::uint64_t touches_ = 0;
  // The current load has failed or was abandoned: its end is no "loaded".
  bool loadEnded_ = false;
  bool scrollEnabled_ = true;
  bool scrollIndicatorShown_ = true;
};

}  // namespace tolvex::gtk
