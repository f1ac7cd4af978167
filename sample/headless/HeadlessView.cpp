/*
 * Parses one snapshot of the headless host's state and answers questions about its screens, alerts
 * and pending sign-ins. The queries reach the JSON through list and check types as they go, so
 * missing or oddly shaped entries mostly read as absent. A view does not follow the host: a caller
 * that waits for a change has to take a new one with now().
 */
#include "HeadlessView.h"

#include <algorithm>

#include "scripts/Text.h"
#include "tolvex/tolvex_host.h"

namespace sample::headless {
namespace {

std::string textMember(const nlohmann::json& object, const char* member) {
  const auto found = object.find(member);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

HeadlessView::HeadlessView(std::string text)
    : text_(std::move(text)), json_(nlohmann::json::parse(text_, nullptr, false)) {
  // Parsing with exceptions off gives a discarded value on bad input. Replacing that, or any other
  // non-object, with an empty object lets list call find without checking again; text_ keeps the
  // raw text.
  if (!json_.is_object()) json_ = nlohmann::json::object();
}

HeadlessView HeadlessView::now() { return HeadlessView(takeText(tolvex_headless_state())); }

// Returns a reference into json_, valid while the view lives, or the shared empty array, so
// callers can loop without a null check.
const nlohmann::json& HeadlessView::list(const char* name) const {
  static const nlohmann::json empty = nlohmann::json::array();
  const auto found = json_.find(name);
  return found != json_.end() && found->is_array() ? *found : empty;
}

std::vector<std::string> HeadlessView::screens() const {
  std::vector<std::string> identifiers;
  for (const auto& screen : list("screens")) {
    if (screen.is_object()) identifiers.push_back(textMember(screen, "identifier"));
  }
  return identifiers;
}

bool HeadlessView::isPresented(const std::string& screen) const {
  const auto identifiers = screens();
  return std::find(identifiers.begin(), identifiers.end(), screen) != identifiers.end();
}

bool HeadlessView::controlShown(const std::string& screen, const std::string& control) const {
  bool shown = false;
  for (const auto& presented : list("screens")) {
    if (!presented.is_object() || textMember(presented, "identifier") != screen) continue;
    // Reset at each screen of that identifier, so the last one, which is the topmost, decides even
    // when it lacks the control and a lower one shows it.
    shown = false;
    const auto controls = presented.find("controls");
    if (controls == presented.end() || !controls->is_object()) continue;
    const auto found = controls->find(control);
    // A control without a "hidden" member counts as hidden.
    shown = found != controls->end() && found->is_object() && !found->value("hidden", true);
  }
  return shown;
}

std::vector<std::string> HeadlessView::alerts() const {
  std::vector<std::string> described;
  for (const auto& alert : list("alerts")) {
    if (!alert.is_object()) continue;
    std::string buttons;
    const auto found = alert.find("buttons");
    for (const auto& button : found != alert.end() && found->is_array() ? *found : nlohmann::json::array()) {
      if (button.is_string()) buttons += (buttons.empty() ? "" : ", ") + button.get<std::string>();
    }
    // For example "Sorry / Try again [OK, Cancel]"; alertHolds searches this whole string, so
    // separators and brackets can match too.
    described.push_back(textMember(alert, "title") + " / " + textMember(alert, "message") + " [" + buttons + "]");
  }
  return described;
}

bool HeadlessView::alertHolds(const std::string& text) const {
  const auto described = alerts();
  return std::any_of(described.begin(), described.end(),
                     [&text](const std::string& alert) { return alert.find(text) != std::string::npos; });
}

std::string HeadlessView::alertButton(const std::string& wanted) const {
  // A lone "*" is taken as a literal title, since an empty prefix would match every button.
  if (wanted.size() < 2 || wanted.back() != '*') return wanted;
  const std::string prefix = wanted.substr(0, wanted.size() - 1);
  const nlohmann::json& open = list("alerts");
  // The newest first, as the host presses.
  for (auto alert = open.rbegin(); alert != open.rend(); ++alert) {
    if (!alert->is_object()) continue;
    const auto buttons = alert->find("buttons");
    if (buttons == alert->end() || !buttons->is_array()) continue;
    for (const auto& button : *buttons) {
      if (button.is_string() && button.get<std::string>().starts_with(prefix)) return button.get<std::string>();
    }
  }
  // With no match the pattern comes back unchanged, star included.
  return wanted;
}

bool HeadlessView::signInPending(const std::string& provider) const {
  // Both calls to list return the same array by reference; copies would give iterators of two
  // different containers.
  return std::any_of(list("pendingSignIns").begin(), list("pendingSignIns").end(), [&provider](const auto& pending) {
    return pending.is_object() && textMember(pending, "provider") == provider;
  });
}

}  // namespace sample::headless
