/*
 * Models screens and web views as plain state that a test can press, scroll, load and read back as
 * JSON. A screen keeps its definition unchanged and records what the program sets in states_, by
 * control name; getters look there first and fall back to the definition. Frames are worked out
 * anew from the definition, the window and the recorded offsets at each request, so a turned
 * window shows at once. Web views pass each navigation through a decider before a load starts, and
 * number their loads so that late answers are dropped. Calls out to handlers first take a hold on
 * what the handler might release.
 */
#include "tolvex/headless/headless_screen.h"

#include <algorithm>
#include <charconv>

#include "tolvex/platform/web_address.h"

namespace tolvex::headless {
namespace {

nlohmann::json rectJSON(const platform::Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

const char* stateName(HeadlessWebView::State state) {
  switch (state) {
    case HeadlessWebView::State::idle:
      return "idle";
    case HeadlessWebView::State::loading:
      return "loading";
    case HeadlessWebView::State::loaded:
      return "loaded";
    case HeadlessWebView::State::failed:
      return "failed";
  }
  return "idle";
}

// "pushButtons:3" is the action "pushButtons:" sent by the control of tag 3.
platform::Action actionNamed(const std::string& text) {
  platform::Action action{text, 0};
  const std::size_t colon = text.find(':');
  // Without a colon, or with nothing after the first one, the whole text is the name and the tag
  // stays 0.
  if (colon == std::string::npos || colon + 1 == text.size()) return action;
  int tag = 0;
  const char* begin = text.data() + colon + 1;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(begin, end, tag);
  // All that follows the first colon must be a number. "pushButtons:3" gives "pushButtons:" and 3,
  // while "move:to:" fails to parse "to:" and stays whole with tag 0.
  if (error == std::errc() && last == end) action = platform::Action{text.substr(0, colon + 1), tag};
  return action;
}

}  // namespace

// Both the decider and the address check must agree. The decider is asked first, so it hears even
// of addresses that are then refused; with no decider, the address check alone settles it.
bool HeadlessWebView::decide(const platform::Navigation& navigation) {
  const bool allowed = !decide_ || decide_(navigation);
  return allowed && platform::isWebViewAddress(navigation.url);
}

void HeadlessWebView::load(const std::string& url) {
  // The last value is 0 because no touch caused this load; navigate(url) passes a rising touch
  // count there. A refused load leaves the address, state and history as they were.
  if (decide({url, platform::NavigationFrame::main, currentURL_, 0})) start(url);
}

void HeadlessWebView::start(const std::string& url) {
  currentURL_ = url;
  loadedURLs_.push_back(url);
  state_ = State::loading;
  error_.clear();
  // Marks this load as the current one. If load 1 is still under way when load 2 starts, the
  // answer to load 1 finds loadNumber_ at 2 and is ignored, so it can't end the newer load.
  const std::uint64_t number = ++loadNumber_;
  // With no HTTP exchange the view stays in loading until finishLoading or failLoading is called.
  if (!http_) return;
  platform::HttpExchangeRequest request;
  request.url = url;
  // The request must not keep the view alive; an answer that comes after the view is gone does
  // nothing.
  const std::weak_ptr<HeadlessWebView> weak = weak_from_this();
  http_->send(std::move(request), [weak, number](const platform::HttpExchangeResponse& response) {
    const auto self = weak.lock();
    if (!self || self->loadNumber_ != number) return;
    if (!response.connected) {
      self->failLoading("could not connect");
    } else if (response.status >= 400) {
      self->failLoading("HTTP status " + std::to_string(response.status));
    } else {
      self->finishLoading();
    }
  });
}

void HeadlessWebView::setNavigationDecider(std::function<bool(const platform::Navigation& navigation)> decide) {
  decide_ = std::move(decide);
}

void HeadlessWebView::setLoadHandlers(std::function<void()> loaded, std::function<void(const std::string&)> failed) {
  loaded_ = std::move(loaded);
  failed_ = std::move(failed);
}

bool HeadlessWebView::navigate(const std::string& url) {
  return navigate({url, platform::NavigationFrame::main, {}, ++touches_});
}

bool HeadlessWebView::navigate(platform::Navigation navigation) {
  // The page address is always the view's own, whatever the caller filled in.
  navigation.pageURL = currentURL_;
  // The decider may release this view's screen: keep the view for the call.
  const auto self = shared_from_this();
  if (!decide(navigation)) return false;
  // A sub-frame's page is not the view's.
  if (navigation.frame == platform::NavigationFrame::main) start(navigation.url);
  return true;
}

void HeadlessWebView::finishLoading() {
  // The state is set before the handler runs, so a handler that reads or reloads the view finds
  // the load already ended; a load it starts is not overwritten afterwards.
  state_ = State::loaded;
  // The handler may release this view's screen: keep the view for the call.
  const auto self = shared_from_this();
  if (loaded_) loaded_();
}

void HeadlessWebView::failLoading(const std::string& error) {
  state_ = State::failed;
  error_ = error;
  // Holds the view during the call for the same reason as in finishLoading.
  const auto self = shared_from_this();
  if (failed_) failed_(error);
}

nlohmann::json HeadlessWebView::describe() const {
  nlohmann::json view = {{"url", currentURL_}, {"state", stateName(state_)}, {"scrollEnabled", scrollEnabled_},
                         {"clearBackground", clearBackground_}};
  if (!error_.empty()) view["error"] = error_;
  return view;
}

HeadlessScreen::HeadlessScreen(std::string identifier, views::ScreenDefinition definition, HeadlessScreenContext context)
    : identifier_(std::move(identifier)), definition_(std::move(definition)), context_(std::move(context)) {}

// Returns null for a control nothing has been set on. Getters use this rather than
// states_[control], which would add an entry and make describe() list a control that nobody
// touched.
const HeadlessScreen::ControlState* HeadlessScreen::stateOf(const std::string& control) const {
  const auto found = states_.find(control);
  return found == states_.end() ? nullptr : &found->second;
}

// Creates the entry when there is none, even for a name the definition lacks; such a control then
// appears in describe() too.
void HeadlessScreen::setText(const std::string& control, const std::string& text) { states_[control].text = text; }

std::string HeadlessScreen::text(const std::string& control) const {
  // A text set to empty still counts as set and hides the defined one; the definition is used only
  // when no text was set.
  if (const auto* state = stateOf(control); state && state->text) return *state->text;
  const auto* defined = definition_.control(control);
  return defined ? defined->text : std::string();
}

void HeadlessScreen::setHidden(const std::string& control, bool hidden) { states_[control].hidden = hidden; }

bool HeadlessScreen::isHidden(const std::string& control) const {
  if (const auto* state = stateOf(control); state && state->hidden) return *state->hidden;
  const auto* defined = definition_.control(control);
  return defined && defined->hidden;
}

// A control is visible when neither it nor an ancestor is hidden: a button in a hidden panel is
// not visible although isHidden answers false for the button itself. A name without a definition
// has no parent to check.
bool HeadlessScreen::isVisible(const std::string& control) const {
  // Parents come before their children in a definition, so this walk ends.
  for (std::string name = control; !name.empty();) {
    if (isHidden(name)) return false;
    const auto* defined = definition_.control(name);
    name = defined ? defined->parent : std::string();
  }
  return true;
}

void HeadlessScreen::setEnabled(const std::string& control, bool enabled) { states_[control].enabled = enabled; }

bool HeadlessScreen::isEnabled(const std::string& control) const {
  const auto* state = stateOf(control);
  // Controls start enabled; the definition is not consulted.
  return !state || state->enabled;
}

void HeadlessScreen::scrollToEnd(const std::string& /*control*/) {}

void HeadlessScreen::setImage(const std::string& control, const std::string& image) { states_[control].image = image; }

std::string HeadlessScreen::image(const std::string& control) const {
  if (const auto* state = stateOf(control); state && state->image) return *state->image;
  const auto* defined = definition_.control(control);
  return defined ? defined->image : std::string();
}

// Nothing is cached: each call lays out the whole screen with the present window size, safe area
// and offsets. Callers that need several frames should keep one result, as describe() does.
views::ScreenLayout HeadlessScreen::layout() const {
  views::LayoutInput input;
  input.view = viewSize();
  if (context_.window) input.safeArea = context_.window->safeArea;
  input.frameOffset = [this](const std::string& control) {
    const auto* state = stateOf(control);
    return state ? state->frameOffset : std::nullopt;
  };
  input.contentOffset = [this](const std::string& control) {
    const auto* state = stateOf(control);
    return state ? state->contentOffset : platform::Point{};
  };
  return views::ScreenLayout(definition_, input);
}

platform::Rect HeadlessScreen::frame(const std::string& control) const {
  const views::ScreenLayout laidOut = layout();
  if (const auto* placed = laidOut.placement(control)) return placed->frame;
  // A control of no definition lies where it was put.
  const auto* state = stateOf(control);
  return state && state->frameOffset ? *state->frameOffset : platform::Rect{};
}

platform::Rect HeadlessScreen::windowFrame(const std::string& control) const {
  const views::ScreenLayout laidOut = layout();
  const auto* placed = laidOut.placement(control);
  // A control the layout doesn't place has no separate window position, so its own frame stands
  // for both.
  return placed ? placed->windowFrame : frame(control);
}

void HeadlessScreen::setFrame(const std::string& control, const platform::Rect& frame) {
  ControlState& state = states_[control];
  // What is stored is the distance from the defined frame, not the frame itself, so the control
  // keeps its displacement when the window changes and the defined frame moves.
  state.frameOffset = views::offsetBetween(layout().definedFrame(control), frame);
  // Overrides an animation under way: its timer finds no target and leaves this frame alone,
  // though its done callback still runs.
  state.animatingToOffset.reset();
}

// The control keeps its old frame until the time is up and then takes the new one at once; there
// are no steps between. Until then describe() shows the target as "animatingTo".
void HeadlessScreen::animateFrame(const std::string& control, const platform::Rect& to, double seconds,
                                  std::function<void()> done) {
  // Taken against the layout of now, so that the move ends where the window then puts it.
  const platform::Rect offset = views::offsetBetween(layout().definedFrame(control), to);
  states_[control].animatingToOffset = offset;
  const std::weak_ptr<HeadlessScreen> weak = weak_from_this();
  const auto finish = [weak, control, offset, done = std::move(done)] {
    // Applies the move only if it is still the current target. When a move to A is followed by one
    // to B before A's timer fires, the first timer changes nothing and the second sets B.
    if (const auto self = weak.lock(); self && self->states_[control].animatingToOffset == offset) {
      ControlState& state = self->states_[control];
      state.frameOffset = offset;
      state.animatingToOffset.reset();
    }
    // Runs in each case, even when the move was overridden or the screen is gone, so code that
    // waits for the end is not left waiting.
    if (done) done();
  };
  if (!context_.loop) {
    // Without a loop the move ends, and done runs, before animateFrame returns.
    finish();
    return;
  }
  context_.loop->postAfter(seconds, finish);
}

bool HeadlessScreen::setContentOffset(const std::string& control, const platform::Point& offset) {
  const auto* defined = definition_.control(control);
  if (!defined || !defined->isScroll()) return false;
  const platform::Size range = layout().scrollRange(control);
  // Kept within the scroll range: with a range height of 300, an offset of 500 becomes 300 and -20
  // becomes 0.
  states_[control].contentOffset = {std::clamp(offset.x, 0.0, range.width), std::clamp(offset.y, 0.0, range.height)};
  return true;
}

platform::Point HeadlessScreen::contentOffset(const std::string& control) const { return layout().contentOffset(control); }

platform::Size HeadlessScreen::viewSize() const { return context_.window ? context_.window->size : platform::Size{}; }

std::shared_ptr<platform::WebView> HeadlessScreen::attachWebView(const std::string& container) {
  // Only a defined control can hold a web view; any other name gets null. Attaching to the same
  // container again replaces the earlier view.
  if (!definition_.control(container)) return nullptr;
  auto view = std::make_shared<HeadlessWebView>(context_.http);
  webViews_[container] = view;
  return view;
}

void HeadlessScreen::setActionHandler(std::function<void(const platform::Action& action)> handler) {
  actionHandler_ = std::move(handler);
}

std::shared_ptr<HeadlessWebView> HeadlessScreen::webView(const std::string& container) const {
  const auto found = webViews_.find(container);
  return found == webViews_.end() ? nullptr : found->second;
}

// Acts as a tap would: the action must be in the definition, and if controls send it, at least one
// of those must be visible and enabled. False means that nothing was sent.
bool HeadlessScreen::press(const std::string& text) {
  const platform::Action action = actionNamed(text);
  const auto& actions = definition_.actions;
  if (std::find(actions.begin(), actions.end(), action.name) == actions.end()) return false;
  // Sent by controls: one of them must be there to press. An action no
  // control sends belongs to the screen itself.
  bool sentByControls = false;
  bool pressable = false;
  for (const views::ControlDefinition& control : definition_.controls) {
    // Tag 0 matches controls of any tag: "pushButtons:" is satisfied by any button that sends it,
    // "pushButtons:3" only by the one tagged 3.
    if (control.action != action.name || (action.tag != 0 && control.tag != action.tag)) continue;
    sentByControls = true;
    pressable = pressable || (isVisible(control.name) && isEnabled(control.name));
  }
  // A tag names a particular control, so with no such control there is nothing to press. An
  // untagged action that no control sends passes both checks.
  if (action.tag != 0 && !sentByControls) return false;
  if (sentByControls && !pressable) return false;
  // The handler may dismiss this screen, which releases it: hold it meanwhile.
  const auto handler = actionHandler_;
  const auto owner = owner_;
  if (handler) handler(action);
  // True means the press was accepted, even if no handler is set to receive it.
  return true;
}

void HeadlessScreen::presentationChanged(platform::PresentationChange change) {
  // The handler may let go of this screen's controller: hold both meanwhile.
  const auto self = shared_from_this();
  const auto handler = presentationHandler_;
  const auto owner = owner_;
  if (handler) handler(change);
}

// Drops the handlers as well as the owner, since a handler may itself hold the owner. press and
// presentationChanged run copies, so calling this from inside a handler does not destroy the
// function being run.
void HeadlessScreen::release() {
  actionHandler_ = nullptr;
  presentationHandler_ = nullptr;
  owner_.reset();
}

nlohmann::json HeadlessScreen::describe() const {
  nlohmann::json controls = nlohmann::json::object();
  const views::ScreenLayout laidOut = layout();
  const auto describeControl = [&](const std::string& name) {
    const auto* placed = laidOut.placement(name);
    const platform::Rect laid = placed ? placed->frame : frame(name);
    // "hidden" reports what a viewer sees, so a control in a hidden parent is hidden here even if
    // its own flag is not set.
    nlohmann::json control = {{"frame", rectJSON(laid)},
                              {"windowFrame", rectJSON(placed ? placed->windowFrame : laid)},
                              {"hidden", !isVisible(name)}};
    if (const auto* defined = definition_.control(name)) {
      // What a program drawing the screen needs: what it is, where it lies, what it sends.
      control["kind"] = defined->kind;
      if (!defined->parent.empty()) control["parent"] = defined->parent;
      if (!defined->action.empty()) control["action"] = defined->action;
      if (defined->tag != 0) control["tag"] = defined->tag;
      if (defined->isScroll() && placed) {
        const platform::Point offset = laidOut.contentOffset(name);
        control["contentSize"] = {placed->contentSize.width, placed->contentSize.height};
        control["contentOffset"] = {offset.x, offset.y};
      }
    }
    if (const std::string shown = text(name); !shown.empty()) control["text"] = shown;
    if (const std::string picture = image(name); !picture.empty()) control["image"] = picture;
    // Written only when the control is disabled; a missing entry means enabled.
    if (!isEnabled(name)) control["enabled"] = false;
    if (const auto* state = stateOf(name); state && state->animatingToOffset) {
      control["animatingTo"] = rectJSON(views::offsetBy(laidOut.definedFrame(name), *state->animatingToOffset));
    }
    if (const auto view = webView(name)) control["webView"] = view->describe();
    controls[name] = std::move(control);
  };
  for (const views::ControlDefinition& control : definition_.controls) describeControl(control.name);
  // Adds the controls that were set by name but have no definition; the defined ones were
  // described above.
  for (const auto& [name, state] : states_) {
    if (!definition_.control(name)) describeControl(name);
  }
  return {{"identifier", identifier_},
          {"controls", controls},
          {"actions", definition_.actions},
          {"presentation", presentationStyle_ == platform::PresentationStyle::overCurrentContext ? "overCurrentContext"
                                                                                                  : "fullScreen"}};
}

}  // namespace tolvex::headless
