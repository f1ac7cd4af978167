#include "tolvex/headless/headless_screen_host.h"

#include <algorithm>
#include <fstream>

namespace tolvex::headless {
namespace {

std::vector<std::string> textList(const nlohmann::json& object, const char* member) {
  std::vector<std::string> texts;
  const auto found = object.find(member);
  if (found == object.end() || !found->is_array()) return texts;
  for (const auto& entry : *found) {
    if (entry.is_string()) texts.push_back(entry.get<std::string>());
  }
  return texts;
}

}  // namespace

HeadlessScreenHost::HeadlessScreenHost(std::filesystem::path resourcesDir) : resourcesDir_(std::move(resourcesDir)) {}

// A presented screen and its controller hold each other: let go of the screens still up.
HeadlessScreenHost::~HeadlessScreenHost() {
  for (const auto& entry : chain_) entry.second->release();
}

const std::map<std::string, HeadlessScreenHost::Definition>* HeadlessScreenHost::definitions(
    const std::string& definitionSet) {
  if (const auto found = definitionSets_.find(definitionSet); found != definitionSets_.end()) return &found->second;
  if (definitionSet.empty() || definitionSet.find('/') != std::string::npos) return nullptr;
  std::ifstream file(resourcesDir_ / (definitionSet + ".json"));
  if (!file) return nullptr;
  const nlohmann::json parsed = nlohmann::json::parse(file, nullptr, false);
  if (!parsed.is_object()) return nullptr;
  std::map<std::string, Definition> screens;
  for (const auto& [identifier, definition] : parsed.items()) {
    if (definition.is_object()) {
      screens[identifier] = Definition{textList(definition, "controls"), textList(definition, "actions")};
    }
  }
  return &(definitionSets_[definitionSet] = std::move(screens));
}

platform::ScreenRef HeadlessScreenHost::createScreen(const std::string& definitionSet, const std::string& identifier) {
  const auto* screens = definitions(definitionSet);
  if (!screens) return nullptr;
  const auto found = screens->find(identifier);
  if (found == screens->end()) return nullptr;
  return std::make_shared<HeadlessScreen>(identifier, found->second.controls, found->second.actions);
}

void HeadlessScreenHost::present(const platform::ScreenRef& presenter, const platform::ScreenRef& screen,
                                 bool /*animated*/) {
  auto headless = std::dynamic_pointer_cast<HeadlessScreen>(screen);
  // A screen presents one screen at a time, and only screens of this host.
  if (!presenter || !headless || presentedBy(presenter)) return;
  chain_.emplace_back(presenter, std::move(headless));
}

void HeadlessScreenHost::dismissPresented(const platform::ScreenRef& presenter, bool /*animated*/) {
  if (!presenter) return;
  // Everything presented above goes too.
  std::vector<std::shared_ptr<HeadlessScreen>> dismissed;
  platform::ScreenRef top = presenter;
  while (true) {
    const auto link = std::find_if(chain_.begin(), chain_.end(), [&](const auto& entry) { return entry.first == top; });
    if (link == chain_.end()) break;
    dismissed.push_back(link->second);
    top = link->second;
    chain_.erase(link);
  }
  for (const auto& screen : dismissed) screen->release();
}

platform::ScreenRef HeadlessScreenHost::presentedBy(const platform::ScreenRef& presenter) const {
  for (const auto& [from, screen] : chain_) {
    if (from == presenter) return screen;
  }
  return nullptr;
}

platform::AlertId HeadlessScreenHost::showAlert(const platform::ScreenRef& presenter, platform::AlertSpec alert,
                                                platform::AlertPressHandler onPress) {
  const platform::AlertId id = ++lastAlertId_;
  alerts_.push_back({id, presenter ? presenter->identifier() : std::string(), std::move(alert), std::move(onPress)});
  return id;
}

void HeadlessScreenHost::dismissAlert(platform::AlertId id, bool /*animated*/) {
  std::erase_if(alerts_, [id](const OpenAlert& alert) { return alert.id == id; });
}

std::vector<std::shared_ptr<HeadlessScreen>> HeadlessScreenHost::presentedScreens() const {
  std::vector<std::shared_ptr<HeadlessScreen>> screens;
  for (const auto& entry : chain_) screens.push_back(entry.second);
  return screens;
}

std::shared_ptr<HeadlessScreen> HeadlessScreenHost::findPresented(const std::string& identifier) const {
  for (auto entry = chain_.rbegin(); entry != chain_.rend(); ++entry) {
    if (entry->second->identifier() == identifier) return entry->second;
  }
  return nullptr;
}

bool HeadlessScreenHost::pressAlert(const std::string& title) {
  for (auto alert = alerts_.rbegin(); alert != alerts_.rend(); ++alert) {
    const auto& buttons = alert->spec.buttons;
    const auto button = std::find(buttons.begin(), buttons.end(), title);
    if (button == buttons.end()) continue;
    const auto index = static_cast<std::size_t>(button - buttons.begin());
    OpenAlert pressed = std::move(*alert);
    alerts_.erase(std::next(alert).base());
    if (pressed.onPress) pressed.onPress(index, title);
    return true;
  }
  return false;
}

nlohmann::json HeadlessScreenHost::state() const {
  nlohmann::json screens = nlohmann::json::array();
  for (const auto& [presenter, screen] : chain_) {
    nlohmann::json controls = nlohmann::json::object();
    for (const auto& control : screen->controls()) {
      if (screen->isHidden(control)) continue;
      if (const auto view = screen->webView(control)) {
        controls[control] = {{"webView", view->currentURL()}};
      } else {
        controls[control] = screen->text(control);
      }
    }
    screens.push_back({{"identifier", screen->identifier()},
                       {"presentedBy", presenter->identifier()},
                       {"controls", controls},
                       {"actions", screen->actions()}});
  }
  nlohmann::json alerts = nlohmann::json::array();
  for (const auto& alert : alerts_) {
    alerts.push_back({{"title", alert.spec.title},
                      {"message", alert.spec.message},
                      {"buttons", alert.spec.buttons},
                      {"presentedBy", alert.presenter}});
  }
  return {{"screens", screens}, {"alerts", alerts}};
}

}  // namespace tolvex::headless
