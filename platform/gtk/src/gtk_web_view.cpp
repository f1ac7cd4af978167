/*
 * Wraps one WebKit view and turns its signals into plain callbacks. A navigation passes through
 * onDecidePolicy to the decider, then onLoadChanged or onLoadFailed settles how it ended and calls
 * the loaded or failed handler. loadEnded_ links those two, so that a failed load is not also told
 * as loaded. The signal handlers hold a bare pointer to this object, which must be owned by a
 * shared_ptr, since the callbacks may drop its last outside owner while they run.
 */
#include "gtk_web_view.h"

#include <fmt/format.h>

namespace tolvex::gtk {
namespace {

// Loads that stop for these reasons are no failures of the page.
bool isAbandoned(const GError* error) {
  // A stopped or replaced load ends as cancelled, a refused one as interrupted by policy. A null
  // error matches neither, so it counts as a failure.
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

}  // namespace

// The network session can only be given at construction, hence g_object_new. Sinking the floating
// reference makes this object an owner of the widget, with or without a parent.
GtkWebView::GtkWebView(WebKitNetworkSession* session, const std::string& name)
    : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr)))) {
  gtk_widget_set_name(GTK_WIDGET(view_), name.c_str());
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
}

GtkWebView::~GtkWebView() {
  // Goes first: the calls below can raise signals, and shared_from_this() throws once destruction
  // has begun.
  g_signal_handlers_disconnect_by_data(view_, this);
  webkit_web_view_stop_loading(view_);
  if (gtk_widget_get_parent(GTK_WIDGET(view_))) gtk_widget_unparent(GTK_WIDGET(view_));
  g_object_unref(view_);
}

void GtkWebView::stopLoading() {
  // Cleared before stopping, so neither the stop nor the blank page reaches the screen; with no
  // decider, decide() lets about:blank through.
  decide_ = nullptr;
  loaded_ = nullptr;
  failed_ = nullptr;
  if (!webkit_web_view_is_loading(view_)) return;
  webkit_web_view_stop_loading(view_);
  // Stopping misses a navigation still waiting for its web process: a blank
  // page replaces it.
  webkit_web_view_load_uri(view_, "about:blank");
}

void GtkWebView::load(const std::string& url) {
  loadEnded_ = false;
  webkit_web_view_load_uri(view_, url.c_str());
}

std::string GtkWebView::currentURL() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : std::string();
}

void GtkWebView::setNavigationDecider(std::function<bool(const std::string& url)> decide) {
  decide_ = std::move(decide);
}

void GtkWebView::setLoadHandlers(std::function<void()> loaded, std::function<void(const std::string&)> failed) {
  loaded_ = std::move(loaded);
  failed_ = std::move(failed);
}

void GtkWebView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  applyPageStyle();
}

void GtkWebView::setScrollIndicatorShown(bool shown) {
  scrollIndicatorShown_ = shown;
  applyPageStyle();
}

void GtkWebView::setUserInteractionEnabled(bool enabled) { gtk_widget_set_can_target(GTK_WIDGET(view_), enabled); }

void GtkWebView::setClearBackground(bool clear) {
  const GdkRGBA color = clear ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
  webkit_web_view_set_background_color(view_, &color);
}

void GtkWebView::scrollToTop() {
  webkit_web_view_evaluate_javascript(view_, "window.scrollTo(0, 0);", -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// Scrolling and its indicator belong to the page: a user style sheet on every page the view shows.
void GtkWebView::applyPageStyle() {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  // Both flags share one sheet, rebuilt from nothing at each change so that old rules don't
  // linger. With both flags true no sheet is left.
  webkit_user_content_manager_remove_all_style_sheets(content);
  std::string css;
  if (!scrollEnabled_) css += "html, body { overflow: hidden !important; }\n";
  if (!scrollIndicatorShown_) css += "::-webkit-scrollbar { display: none; }\n";
  if (css.empty()) return;
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

bool GtkWebView::decide(const std::string& url) {
  // The decider may close the screen and drop this view: keep it for the call.
  const auto self = shared_from_this();
  // A copy, because the decider may clear or replace decide_ while it runs.
  const auto decider = decide_;
  return !decider || decider(url);
}

gboolean GtkWebView::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  // decide() may destroy the GtkWebView, so from here on only the view and the decision are used,
  // each held by its own reference.
  g_object_ref(decision);
  g_object_ref(view);
  const bool allowed = static_cast<GtkWebView*>(self)->decide(url);
  if (!allowed) {
    webkit_policy_decision_ignore(decision);
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A screen has one page: a link that asks for a new window opens here.
    webkit_policy_decision_ignore(decision);
    // This load comes back as a navigation action, so the decider is asked about the same URL
    // again.
    webkit_web_view_load_uri(view, url.c_str());
  } else {
    webkit_policy_decision_use(decision);
  }
  g_object_unref(view);
  g_object_unref(decision);
  return TRUE;
}

void GtkWebView::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* web = static_cast<GtkWebView*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    web->loadEnded_ = false;
    return;
  }
  // WebKit sends the finished event after a failure too; loadEnded_ filters it out.
  if (event != WEBKIT_LOAD_FINISHED || web->loadEnded_) return;
  web->loadEnded_ = true;
  WebKitWebResource* page = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
  // Without a response the status is 0, which counts as loaded; 404 is told as "HTTP status 404".
  const unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
  if (status >= 400) {
    web->failed(fmt::format("HTTP status {}", status));
  } else {
    web->finished();
  }
}

gboolean GtkWebView::onLoadFailed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*uri*/, GError* error,
                                  gpointer self) {
  auto* web = static_cast<GtkWebView*>(self);
  // Set before the check below, so that an abandoned load's finished event is ignored as well.
  web->loadEnded_ = true;
  if (isAbandoned(error)) return FALSE;
  web->failed(error && error->message ? error->message : "the page did not load");
  // The screen shows no error page of WebKit's own.
  return TRUE;
}

void GtkWebView::finished() {
  const auto self = shared_from_this();
  if (const auto loaded = loaded_) loaded();
}

void GtkWebView::failed(const std::string& error) {
  // Keeps the view alive while the handler runs, as it may drop the screen that owns it.
  const auto self = shared_from_this();
  if (const auto handler = failed_) handler(error);
}

}  // namespace tolvex::gtk
