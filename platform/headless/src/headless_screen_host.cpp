#include "tolvex/headless/headless_screen_host.h"

#include <algorithm>
#include <fstream>

namespace tolvex::headless {
namespace {

const char* orientationName(platform::InterfaceOrientation orientation) {
  switch (orientation) {
    case platform::InterfaceOrientation::portrait:
      return "portrait";
    case platform::InterfaceOrientation::portraitUpsideDown:
      return "portraitUpsideDown";
    case platform::InterfaceOrientation::landscapeRight:
      return "landscapeRight";
    case platform::InterfaceOrientation::landscapeLeft:
      return "landscapeLeft";
    case platform::InterfaceOrientation::unknown:
      break;
  }
  return "unknown";
}

bool isLandscape(const platform::Size& size) { return size.width > size.height; }

}  // namespace

HeadlessScreenHost::HeadlessScreenHost(std::filesystem::path resourcesDir, platform::RunLoop* loop,
                                       platform::HttpExchange* http)
    : resourcesDir_(std::move(resourcesDir)), loop_(loop), http_(http), chain_(nullptr, nullptr) {}

// A presented screen and its controller hold each other: let go of the screens still up.
HeadlessScreenHost::~HeadlessScreenHost() { chain_.releaseAll(); }

// Each set is loaded on first use and then kept. A failed load is not remembered, so the next call
// tries again. The pointer leads into the host's own cache and must not outlive it.
const views::DefinitionSet* HeadlessScreenHost::definitions(const std::string& definitionSet) {
  if (const auto found = definitionSets_.find(definitionSet); found != definitionSets_.end()) return &found->second;
  auto loaded = views::loadDefinitionSet(resourcesDir_, definitionSet);
  if (!loaded) return nullptr;
  return &(definitionSets_[definitionSet] = std::move(*loaded));
}

HeadlessScreenContext HeadlessScreenHost::context() const { return {window_, loop_, http_}; }

// Its definition is empty, so it lists no actions: press() returns false on it, and
// attachWebView() gives null.
std::shared_ptr<HeadlessScreen> HeadlessScreenHost::makeBareScreen(const std::string& identifier) const {
  return std::make_shared<HeadlessScreen>(identifier, views::ScreenDefinition{}, context());
}

platform::ObserverId HeadlessScreenHost::addOrientationObserver(std::function<void()> changed) {
  // Ids only count up, so the id of a removed observer is not given to a later one.
  orientationObservers_.emplace(++lastObserverId_, std::move(changed));
  return lastObserverId_;
}

void HeadlessScreenHost::removeOrientationObserver(platform::ObserverId id) { orientationObservers_.erase(id); }

void HeadlessScreenHost::setOrientation(platform::DeviceOrientation device, platform::InterfaceOrientation interface) {
  window_->device = device;
  window_->interface = interface;
  // An unknown interface keeps the window as it is.
  const bool landscape = interface == platform::InterfaceOrientation::landscapeLeft ||
                         interface == platform::InterfaceOrientation::landscapeRight;
  const bool portrait = platform::isPortrait(interface);
  platform::Size& size = window_->size;
  if ((landscape && size.width < size.height) || (portrait && isLandscape(size))) {
    size = {size.height, size.width};
  }
  tellOrientationObservers();
}

void HeadlessScreenHost::setWindowSize(const platform::Size& size, double scale) {
  window_->size = size;
  window_->scale = scale;
  const bool landscape = isLandscape(size);
  const bool wasLandscape = window_->interface == platform::InterfaceOrientation::landscapeLeft ||
                            window_->interface == platform::InterfaceOrientation::landscapeRight;
  if (landscape == wasLandscape && window_->interface != platform::InterfaceOrientation::unknown) return;
  window_->interface = landscape ? platform::InterfaceOrientation::landscapeRight : platform::InterfaceOrientation::portrait;
  window_->device = landscape ? platform::DeviceOrientation::landscapeLeft : platform::DeviceOrientation::portrait;
  tellOrientationObservers();
}

void HeadlessScreenHost::tellOrientationObservers() {
  // An observer may add or remove observers: call the ones there now.
  const auto observers = orientationObservers_;
  for (const auto& [id, changed] : observers) {
    if (orientationObservers_.count(id) && changed) changed();
  }
}

platform::ScreenRef HeadlessScreenHost::createScreen(const std::string& definitionSet, const std::string& identifier) {
  const auto* screens = definitions(definitionSet);
  if (!screens) return nullptr;
  const auto found = screens->find(identifier);
  if (found == screens->end()) return nullptr;
  return std::make_shared<HeadlessScreen>(identifier, found->second, context());
}

std::string HeadlessScreenHost::whyNotCreated(const std::string& definitionSet, const std::string& identifier) const {
  return views::whyNoScreen(resourcesDir_, definitionSet, identifier);
}

platform::Presentation HeadlessScreenHost::present(const platform::ScreenRef& presenter,
                                                   const platform::ScreenRef& screen, bool animated) {
  // Only screens of this host.
  const auto headless = std::dynamic_pointer_cast<HeadlessScreen>(screen);
  if (!headless) return platform::Presentation::refused;
  return chain_.present(presenter, headless, animated);
}

void HeadlessScreenHost::dismissPresented(const platform::ScreenRef& presenter, bool animated) {
  chain_.dismissPresented(presenter, animated);
}

void HeadlessScreenHost::dismiss(const platform::ScreenRef& screen, bool animated) { chain_.dismiss(screen, animated); }

platform::ScreenRef HeadlessScreenHost::presentedBy(const platform::ScreenRef& presenter) const {
  return chain_.presentedBy(presenter);
}

platform::AlertId HeadlessScreenHost::showAlert(const platform::ScreenRef& presenter, platform::AlertSpec alert,
                                                platform::AlertPressHandler onPress) {
  const platform::AlertId id = ++lastAlertId_;
  // Only the presenter's identifier is kept, so an open alert does not keep the screen alive. No
  // presenter gives an empty name.
  alerts_.push_back({id, presenter ? presenter->identifier() : std::string(), std::move(alert), std::move(onPress)});
  return id;
}

void HeadlessScreenHost::dismissAlert(platform::AlertId id, bool /*animated*/) {
  // The alert goes away without its press handler being called; an unknown id changes nothing.
  std::erase_if(alerts_, [id](const OpenAlert& alert) { return alert.id == id; });
}

std::vector<std::shared_ptr<HeadlessScreen>> HeadlessScreenHost::presentedScreens() const {
  std::vector<std::shared_ptr<HeadlessScreen>> screens;
  for (const auto& link : chain_.shown()) screens.push_back(link.screen);
  return screens;
}

std::vector<std::shared_ptr<HeadlessScreen>> HeadlessScreenHost::waitingScreens() const {
  std::vector<std::shared_ptr<HeadlessScreen>> screens;
  for (const auto& link : chain_.waiting()) screens.push_back(link.screen);
  return screens;
}

std::shared_ptr<HeadlessScreen> HeadlessScreenHost::findPresented(const std::string& identifier) const {
  const auto& shown = chain_.shown();
  for (auto link = shown.rbegin(); link != shown.rend(); ++link) {
    if (link->screen->identifier() == identifier) return link->screen;
  }
  return nullptr;
}

bool HeadlessScreenHost::pressAlert(const std::string& title) {
  // The newest alert with such a button takes the press; alerts above it without one are passed
  // over.
  for (auto alert = alerts_.rbegin(); alert != alerts_.rend(); ++alert) {
    const auto& buttons = alert->spec.buttons;
    const auto button = std::find(buttons.begin(), buttons.end(), title);
    if (button == buttons.end()) continue;
    // The handler gets the button's place counted from zero: "OK" in the list "Cancel", "OK" is 1.
    const auto index = static_cast<std::size_t>(button - buttons.begin());
    // The alert is moved out and erased before its handler runs, because the handler may show or
    // dismiss alerts and so change alerts_.
    OpenAlert pressed = std::move(*alert);
    // The base of a reverse iterator points one past its element, so the next one's base is the
    // element itself. With three alerts, the newest has index 2, the next reverse step is index 1,
    // and its base is index 2.
    alerts_.erase(std::next(alert).base());
    if (pressed.onPress) pressed.onPress(index, title);
    return true;
  }
  return false;
}

nlohmann::json HeadlessScreenHost::state() const {
  nlohmann::json screens = nlohmann::json::array();
  for (const auto& [presenter, screen] : chain_.shown()) {
    nlohmann::json described = screen->describe();
    described["presentedBy"] = presenter->identifier();
    screens.push_back(std::move(described));
  }
  nlohmann::json waiting = nlohmann::json::array();
  for (const auto& [presenter, screen] : chain_.waiting()) {
    waiting.push_back({{"identifier", screen->identifier()}, {"waitsFor", presenter->identifier()}});
  }
  nlohmann::json alerts = nlohmann::json::array();
  for (const auto& alert : alerts_) {
    alerts.push_back({{"title", alert.spec.title},
                      {"message", alert.spec.message},
                      {"buttons", alert.spec.buttons},
                      {"presentedBy", alert.presenter}});
  }
  const platform::Size& size = window_->size;
  const platform::Insets& safe = window_->safeArea;
  return {{"screens", screens},
          {"waiting", waiting},
          {"alerts", alerts},
          {"window",
           {{"orientation", orientationName(window_->interface)},
            {"deviceOrientation", static_cast<int>(window_->device)},
            {"size", {size.width, size.height}},
            {"scale", window_->scale},
            {"safeArea", {safe.top, safe.left, safe.bottom, safe.right}}}}};
}

}  // namespace tolvex::headless
