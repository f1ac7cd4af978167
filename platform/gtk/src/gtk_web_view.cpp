/*
 * Runs one WebKitWebView for a screen: it asks the decider about navigations, reports how loads
 * end and counts the user's presses. An ordinary navigation is settled in decideNavigation. An
 * address with a command scheme is let through there, gets an empty answer from the shared
 * WebViewContext, and is told to the decider and refused in decideResponse, where its frame is
 * known. Handlers may drop the view while they run, so the calls to them hold it through
 * shared_from_this.
 */
#include "gtk_web_view.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "tolvex/platform/web_address.h"

namespace tolvex::gtk {
namespace {

// Commands a page sends faster than WebKit decides them are few; older ones are forgotten.
constexpr std::size_t kMostPendingCommands = 16;
// Schemes WebKit serves itself: none can be a page's command.
constexpr std::array<std::string_view, 7> kBuiltInSchemes{"http", "https", "about", "file", "data", "javascript",
                                                          "blob"};

// Loads that stop for these reasons are no failures of the page.
bool isAbandoned(const GError* error) {
  // A null error matches neither reason, so it counts as a real failure.
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

std::string schemeOf(const std::string& url) {
  const std::size_t colon = url.find(':');
  std::string scheme = url.substr(0, colon == std::string::npos ? 0 : colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return scheme;
}

// The answer has no content because nobody reads it: it exists so that the load gets as far as a
// response decision.
void answerEmptyPage(WebKitURISchemeRequest* request, gpointer /*unused*/) {
  GInputStream* empty = g_memory_input_stream_new();
  webkit_uri_scheme_request_finish(request, empty, 0, "text/plain");
  g_object_unref(empty);
}

}  // namespace

// An ephemeral session keeps cookies and caches in memory only, shared by the views of this
// context and gone with it.
WebViewContext::WebViewContext()
    : session_(webkit_network_session_new_ephemeral()), context_(webkit_web_context_new()) {}

WebViewContext::~WebViewContext() {
  g_object_unref(context_);
  g_object_unref(session_);
}

void WebViewContext::registerCommandScheme(const std::string& scheme) {
  // Takes lower-case ASCII letters only: "myapp" is registered, "my-app" and "MyApp" are not.
  const bool usable = !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return g_ascii_islower(c) != 0;
  }) && std::find(kBuiltInSchemes.begin(), kBuiltInSchemes.end(), scheme) == kBuiltInSchemes.end();
  // The context serves several views that may ask for the same scheme; the set lets each be
  // registered with WebKit once.
  if (!usable || !schemes_.insert(scheme).second) return;
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), answerEmptyPage, nullptr, nullptr);
}

// The context and the session can be given only while the view is being made, hence g_object_new
// with properties. The sunk reference is this object's own, so the widget lives on when it is
// taken out of its container.
GtkWebView::GtkWebView(std::shared_ptr<WebViewContext> context, const std::string& name)
    : context_(std::move(context)),
      view_(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_->context(),
                                                           "network-session", context_->session(), nullptr)))) {
  gtk_widget_set_name(GTK_WIDGET(view_), name.c_str());
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  // Sees every press before the page does, and lets it through.
  input_ = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(input_, GTK_PHASE_CAPTURE);
  g_signal_connect(input_, "event", G_CALLBACK(onInput), this);
  gtk_widget_add_controller(GTK_WIDGET(view_), input_);
}

// The handlers go first, since stopping a load can emit signals that would reach an object half
// destroyed. The controller belongs to the view, so it is disconnected while the view still
// exists.
GtkWebView::~GtkWebView() {
  g_signal_handlers_disconnect_by_data(input_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  webkit_web_view_stop_loading(view_);
  if (gtk_widget_get_parent(GTK_WIDGET(view_))) gtk_widget_unparent(GTK_WIDGET(view_));
  g_object_unref(view_);
}

void GtkWebView::stopLoading() {
  // Cleared before anything is stopped, so neither the cancelled load nor the blank page is
  // reported. When nothing is loading, the page shown stays.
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
  // Never handed to WebKit ("javascript:" would run in the page); the decider
  // still hears of it, as of every navigation.
  if (!platform::isWebViewAddress(url)) {
    // The decider's answer changes nothing here, as the address is not loaded either way; the
    // touch is 0 because no press led to it.
    decide({url, platform::NavigationFrame::main, committedURL_, 0});
    return;
  }
  loadEnded_ = false;
  webkit_web_view_load_uri(view_, url.c_str());
}

std::string GtkWebView::currentURL() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : std::string();
}

void GtkWebView::setNavigationDecider(std::function<bool(const platform::Navigation& navigation)> decide) {
  decide_ = std::move(decide);
}

void GtkWebView::setCommandSchemes(std::vector<std::string> schemes) {
  // Schemes are to be given in lower case, since isCommand lowers the address's scheme before
  // comparing.
  for (const std::string& scheme : schemes) context_->registerCommandScheme(scheme);
  commandSchemes_ = std::move(schemes);
}

bool GtkWebView::isCommand(const std::string& url) const {
  const std::string scheme = schemeOf(url);
  return std::find(commandSchemes_.begin(), commandSchemes_.end(), scheme) != commandSchemes_.end();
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

// A widget that cannot be targeted is passed over, and presses land on what lies beneath it.
void GtkWebView::setUserInteractionEnabled(bool enabled) { gtk_widget_set_can_target(GTK_WIDGET(view_), enabled); }

void GtkWebView::setClearBackground(bool clear) {
  // Alpha 0 lets the screen behind show through wherever the page paints no background; otherwise
  // the page lies on opaque white.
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
  // Both settings share one sheet, so the old one is removed and the text built again from the two
  // flags. With scrolling and indicator both on, no sheet is left.
  webkit_user_content_manager_remove_all_style_sheets(content);
  std::string css;
  if (!scrollEnabled_) css += "html, body { overflow: hidden !important; }\n";
  if (!scrollIndicatorShown_) css += "::-webkit-scrollbar { display: none; }\n";
  if (css.empty()) return;
  // A user-level rule marked important wins even over the page's own important rules. It applies
  // to the top frame only, so embedded frames keep their scrolling.
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

bool GtkWebView::decide(const platform::Navigation& navigation) {
  // A copy, because the decider may clear or replace decide_ while it runs. Without a decider
  // every navigation is allowed at this step.
  const auto decider = decide_;
  return !decider || decider(navigation);
}

gboolean GtkWebView::onDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  // The decider may close the screen and drop this view: keep it for the call.
  const auto keep = static_cast<GtkWebView*>(self)->shared_from_this();
  // Held because the decision is still to be answered after the decider has run.
  g_object_ref(decision);
  // FALSE leaves the decision to WebKit, which is how responses that are no commands go on.
  gboolean handled = FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    handled = keep->decideResponse(decision);
  } else {
    handled = keep->decideNavigation(decision, type);
  }
  g_object_unref(decision);
  return handled;
}

gboolean GtkWebView::decideNavigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  // The number of the latest press, or 0 when no user gesture led here. After a third press it is
  // 3, and two navigations from that press both carry 3.
  const std::uint64_t touch = webkit_navigation_action_is_user_gesture(action) ? touches_ : 0;
  // Only plain navigations take this way; a command that asks for a new window goes to the decider
  // below with its frame unknown.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isCommand(url)) {
    // On to the response decision, which tells the frame; refused there.
    pendingCommands_.push_back({url, touch});
    // With 16 waiting, a 17th pushes out the oldest, whose response then finds no entry and
    // reports touch 0.
    if (pendingCommands_.size() > kMostPendingCommands) pendingCommands_.pop_front();
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  g_object_ref(view_);
  // The decider is asked first, so it hears even of an address that is then refused; both must
  // agree for the page to load.
  const bool allowed =
      decide({url, platform::NavigationFrame::unknown, committedURL_, touch}) && platform::isWebViewAddress(url);
  if (!allowed) {
    webkit_policy_decision_ignore(decision);
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A screen has one page: a link that asks for a new window opens here.
    webkit_policy_decision_ignore(decision);
    // This load comes back as an ordinary navigation, so the decider is asked about the address
    // once more.
    webkit_web_view_load_uri(view_, url.c_str());
  } else {
    webkit_policy_decision_use(decision);
  }
  g_object_unref(view_);
  return TRUE;
}

gboolean GtkWebView::decideResponse(WebKitPolicyDecision* decision) {
  WebKitResponsePolicyDecision* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const std::string url = uri ? uri : "";
  if (!isCommand(url)) return FALSE;
  std::uint64_t touch = 0;
  // A response does not tell whether a press led to it, so the touch comes from the oldest waiting
  // entry with the same address. The entry is erased, and a repeated command finds its own.
  const auto pending = std::find_if(pendingCommands_.begin(), pendingCommands_.end(),
                                    [&](const PendingCommand& command) { return command.url == url; });
  if (pending != pendingCommands_.end()) {
    touch = pending->touch;
    pendingCommands_.erase(pending);
  }
  const auto frame = webkit_response_policy_decision_is_main_frame_main_resource(response)
                         ? platform::NavigationFrame::main
                         : platform::NavigationFrame::sub;
  // The answer is ignored: a command is a message to the app and never a page to show.
  decide({url, frame, committedURL_, touch});
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean GtkWebView::onInput(GtkEventControllerLegacy* /*controller*/, GdkEvent* event, gpointer self) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
    case GDK_KEY_PRESS:
      // Only the start of a press counts, not its release or movement; decideNavigation reads the
      // number.
      ++static_cast<GtkWebView*>(self)->touches_;
      break;
    default:
      break;
  }
  return FALSE;
}

void GtkWebView::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* web = static_cast<GtkWebView*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    web->loadEnded_ = false;
    return;
  }
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    // Kept as the page now showing, which every later navigation passes to the decider.
    web->committedURL_ = uri ? uri : "";
    return;
  }
  // WebKit also sends the finished event after a failed load; the flag keeps that from being
  // reported a second time as a success.
  if (event != WEBKIT_LOAD_FINISHED || web->loadEnded_) return;
  web->loadEnded_ = true;
  WebKitWebResource* page = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
  const unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
  // An error page from a server is a completed load to WebKit, so a 404 is turned into a failure
  // here. Status 0, from a load without an HTTP response, counts as loaded.
  if (status >= 400) {
    web->failed(fmt::format("HTTP status {}", status));
  } else {
    web->finished();
  }
}

gboolean GtkWebView::onLoadFailed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*uri*/, GError* error,
                                  gpointer self) {
  auto* web = static_cast<GtkWebView*>(self);
  // Set before the reason is looked at, so that the finished event after an abandoned load does
  // not report the page as loaded.
  web->loadEnded_ = true;
  if (isAbandoned(error)) return FALSE;
  web->failed(error && error->message ? error->message : "the page did not load");
  // The screen shows no error page of WebKit's own.
  return TRUE;
}

// The handler may close the screen and drop the last reference, so self holds the view for the
// call, and the copied function survives being replaced meanwhile. The same holds for failed.
void GtkWebView::finished() {
  const auto self = shared_from_this();
  if (const auto loaded = loaded_) loaded();
}

void GtkWebView::failed(const std::string& error) {
  const auto self = shared_from_this();
  if (const auto handler = failed_) handler(error);
}

}  // namespace tolvex::gtk
