#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "tolvex/platform/web_view.h"

namespace tolvex::gtk {

// A WebKitGTK web view. Every navigation, the view's own loads included, goes
// through the decider ("decide-policy"); a page has loaded when its main
// resource answered below 400, anything else failed. Loads that end because
// the decider refused them or a newer load replaced them report nothing.
class GtkWebView final : public platform::WebView, public std::enable_shared_from_this<GtkWebView> {
 public:
  GtkWebView(WebKitNetworkSession* session, const std::string& name);
  ~GtkWebView() override;
  GtkWebView(const GtkWebView&) = delete;
  GtkWebView& operator=(const GtkWebView&) = delete;

  void load(const std::string& url) override;
  [[nodiscard]] std::string currentURL() const override;
  void setNavigationDecider(std::function<bool(const std::string& url)> decide) override;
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
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  bool decide(const std::string& url);
  void finished();
  void failed(const std::string& error);
  void applyPageStyle();

  WebKitWebView* view_;
  std::function<bool(const std::string&)> decide_;
  std::function<void()> loaded_;
  std::function<void(const std::string&)> failed_;
  // The current load has failed or was abandoned: its end is no "loaded".
  bool loadEnded_ = false;
  bool scrollEnabled_ = true;
  bool scrollIndicatorShown_ = true;
};

}  // namespace tolvex::gtk
