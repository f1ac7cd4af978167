/*
 * Turns JSON definition sets into the screens that a layout works from. Loading checks the name,
 * reads the file and hands the JSON to parseDefinitionSet, which builds each screen control by
 * control through the small parsers above it. Failure travels as an empty optional: a malformed
 * control is dropped on its own, and a malformed style member just stays unset. whyNoScreen walks
 * the same steps as loadDefinitionSet to name the first one that fails, so the two have to change
 * together. Nothing is cached, so each call reads the file again.
 */
#include "tolvex/views/screen_definitions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string_view>

namespace tolvex::views {
namespace {

// The whole text has to be the number: from_chars stops at the first character it cannot use, so
// "12pt" reads 12 but fails the check on `end`. It also reads "inf" and "nan", hence the finite
// check, and takes neither leading spaces nor a leading '+'.
std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A member that is absent and one that is no string both come back empty, so a caller that must
// tell them apart has to look for the member itself, as parseFit does for "align".
std::string textMember(const nlohmann::json& object, const char* member) {
  const auto found = object.find(member);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<double> finiteMember(const nlohmann::json& object, const char* member) {
  const auto found = object.find(member);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  // A NaN let through here would pass a test such as `*margin < 0` in parseFit and spread into
  // every frame computed from it.
  return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Exactly N lengths; the lengths are left as they were when it is not so.
template <std::size_t N>
bool parseLengths(const nlohmann::json& value, std::array<Length, N>& lengths) {
  if (!value.is_array() || value.size() != N) return false;
  // Filled aside and copied only when all are good: [10, 20, "x", 40] fails at its third entry,
  // and the caller's defaults must not be left half overwritten.
  std::array<Length, N> parsed;
  for (std::size_t i = 0; i < N; ++i) {
    const auto length = parseLength(value[i]);
    if (!length) return false;
    parsed[i] = *length;
  }
  lengths = parsed;
  return true;
}

// Absent members keep the defaults of Fit, but one that is present and malformed refuses the whole
// fit, and parseControl then refuses the control with it.
std::optional<Fit> parseFit(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  Fit fit;
  if (const auto size = entry.find("size"); size != entry.end() && !parseLengths(*size, fit.size)) return std::nullopt;
  if (entry.contains("align")) {
    // A number here gives an empty string, which matches none of the three words, so it is refused
    // and not taken for the default.
    const std::string align = textMember(entry, "align");
    if (align == "top") {
      fit.align = Fit::Align::top;
    } else if (align == "bottom") {
      fit.align = Fit::Align::bottom;
    } else if (align != "center") {
      return std::nullopt;
    }
  }
  if (entry.contains("margin")) {
    const auto margin = finiteMember(entry, "margin");
    if (!margin || *margin < 0) return std::nullopt;
    fit.margin = *margin;
  }
  return fit;
}

// Strict about the name and about what places the control (frame, fit, content), where a bad value
// refuses it; lenient about the rest, where a bad value leaves the default. The kind is not
// checked against the known ones.
std::optional<ControlDefinition> parseControl(const nlohmann::json& entry) {
  ControlDefinition control;
  // A bare name stands for a control with all defaults: a view that fills the screen's own view.
  if (entry.is_string()) {
    control.name = entry.get<std::string>();
    return control.name.empty() ? std::nullopt : std::optional(control);
  }
  if (!entry.is_object()) return std::nullopt;
  control.name = textMember(entry, "name");
  if (control.name.empty()) return std::nullopt;
  if (const std::string kind = textMember(entry, "kind"); !kind.empty()) control.kind = kind;
  control.parent = textMember(entry, "parent");
  const auto frame = entry.find("frame");
  if (frame != entry.end() && !parseLengths(*frame, control.frame)) return std::nullopt;
  if (const auto fit = entry.find("fit"); fit != entry.end()) {
    // One way to place a control, not two that could disagree.
    if (frame != entry.end()) return std::nullopt;
    control.fit = parseFit(*fit);
    if (!control.fit) return std::nullopt;
  }
  if (const auto content = entry.find("content"); content != entry.end() && !parseLengths(*content, control.content)) {
    return std::nullopt;
  }
  control.action = textMember(entry, "action");
  // Only a JSON integer counts; 3.0 or "3" leaves the tag at 0.
  if (const auto tag = entry.find("tag"); tag != entry.end() && tag->is_number_integer()) {
    control.tag = tag->get<int>();
  }
  control.image = textMember(entry, "image");
  control.text = textMember(entry, "text");
  if (const auto hidden = entry.find("hidden"); hidden != entry.end() && hidden->is_boolean()) {
    control.hidden = hidden->get<bool>();
  }
  if (const auto style = entry.find("style"); style != entry.end()) control.style = parseStyle(*style);
  return control;
}

}  // namespace

// The pointer leads into `controls`, so it must not be kept across a change to that vector.
const ControlDefinition* ScreenDefinition::control(const std::string& name) const {
  const auto found =
      std::find_if(controls.begin(), controls.end(), [&](const ControlDefinition& c) { return c.name == name; });
  return found == controls.end() ? nullptr : &*found;
}

std::optional<Color> parseColor(const std::string& text) {
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return std::nullopt;
  std::array<double, 4> channels{0, 0, 0, 1};
  // "#RRGGBB" gives three rounds and leaves alpha at its preset 1; the longer form gives a fourth.
  // "#FF8000" reads 255, 128 and 0, so the channels are 1, about 0.502 and 0.
  for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    unsigned value = 0;
    const char* begin = text.data() + 1 + i * 2;
    const auto [end, error] = std::from_chars(begin, begin + 2, value, 16);
    // "1G" would read as 1 with `end` one character short, so both digits must have been used.
    if (error != std::errc() || end != begin + 2) return std::nullopt;
    channels[i] = value / 255.0;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

// Out of range values are left out, not clamped: an alpha of 1.5 stays unset and the host's look
// applies. A font size of 0 is refused, while a corner radius of 0 is a real choice and is kept.
Style parseStyle(const nlohmann::json& entry) {
  Style style;
  if (!entry.is_object()) return style;
  const auto color = [&entry](const char* member) { return parseColor(textMember(entry, member)); };
  style.background = color("background");
  style.color = color("color");
  if (const auto size = finiteMember(entry, "fontSize"); size && *size > 0) style.fontSize = size;
  if (const auto radius = finiteMember(entry, "cornerRadius"); radius && *radius >= 0) style.cornerRadius = radius;
  if (const auto alpha = finiteMember(entry, "alpha"); alpha && *alpha >= 0 && *alpha <= 1) style.alpha = alpha;
  if (const std::string align = textMember(entry, "align"); align == "left" || align == "center" || align == "right") {
    style.align = align;
  }
  const auto flag = [&entry](const char* member) {
    const auto found = entry.find(member);
    return found != entry.end() && found->is_boolean() && found->get<bool>();
  };
  style.bold = flag("bold");
  style.shadow = flag("shadow");
  return style;
}

std::optional<Length> parseLength(const nlohmann::json& value) {
  if (value.is_number()) {
    const double points = value.get<double>();
    return std::isfinite(points) ? std::optional(Length{0, points}) : std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  // get_ref gives the string inside `value`; get<std::string>() would give a temporary, and the
  // view would outlive it.
  const std::string_view text = value.get_ref<const std::string&>();
  const std::size_t percent = text.find('%');
  if (percent == std::string_view::npos) {
    const auto points = number(text);
    return points ? std::optional(Length{0, *points}) : std::nullopt;
  }
  const auto share = number(text.substr(0, percent));
  if (!share) return std::nullopt;
  // "100%-44" becomes share 1 and points -44, which in a parent 320 wide comes to 276.
  Length length{*share / 100.0, 0};
  const std::string_view rest = text.substr(percent + 1);
  if (rest.empty()) return length;
  // The sign is required and taken off by hand, since number() refuses a leading '+'; "50%10" is
  // therefore no length.
  if (rest.front() != '+' && rest.front() != '-') return std::nullopt;
  const auto points = number(rest.substr(1));
  if (!points) return std::nullopt;
  length.points = rest.front() == '-' ? -*points : *points;
  return length;
}

DefinitionSet parseDefinitionSet(const nlohmann::json& set) {
  DefinitionSet screens;
  if (!set.is_object()) return screens;
  for (const auto& [identifier, entry] : set.items()) {
    if (!entry.is_object()) continue;
    ScreenDefinition screen;
    if (const auto style = entry.find("style"); style != entry.end()) screen.style = parseStyle(*style);
    if (const auto controls = entry.find("controls"); controls != entry.end() && controls->is_array()) {
      for (const auto& item : *controls) {
        // Of two controls with one name the first stays. A control whose parent was refused is
        // refused too, so one malformed container takes everything inside it along.
        auto control = parseControl(item);
        // A parent must come first, so that layouts resolve from the top down.
        if (!control || screen.control(control->name) ||
            (!control->parent.empty() && !screen.control(control->parent))) {
          continue;
        }
        screen.controls.push_back(std::move(*control));
      }
    }
    // Keeps the first mention of each action, so the list holds the controls' actions in their
    // order and then the screen's own that are new.
    const auto addAction = [&screen](const std::string& action) {
      if (!action.empty() && std::find(screen.actions.begin(), screen.actions.end(), action) == screen.actions.end()) {
        screen.actions.push_back(action);
      }
    };
    // Runs over the controls that were kept, so a refused button offers no action unless "actions"
    // lists it.
    for (const auto& control : screen.controls) addAction(control.action);
    if (const auto actions = entry.find("actions"); actions != entry.end() && actions->is_array()) {
      for (const auto& action : *actions) {
        if (action.is_string()) addAction(action.get<std::string>());
      }
    }
    // An object without usable controls still counts as a screen, with an empty control list.
    screens.emplace(identifier, std::move(screen));
  }
  return screens;
}

std::optional<DefinitionSet> loadDefinitionSet(const std::filesystem::path& resourcesDir, const std::string& name) {
  // The name must be a plain file name in the folder, without a '/'. The test for empty comes
  // first because front() needs a character.
  if (name.empty() || name.find('/') != std::string::npos || name.front() == '.') return std::nullopt;
  std::ifstream file(resourcesDir / (name + ".json"));
  if (!file) return std::nullopt;
  // With exceptions turned off, a syntax error gives a discarded value, which is no object, so
  // broken JSON and a top-level array end the same way.
  const nlohmann::json parsed = nlohmann::json::parse(file, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parseDefinitionSet(parsed);
}

std::string whyNoScreen(const std::filesystem::path& resourcesDir, const std::string& set,
                        const std::string& identifier) {
  const std::string file = set + ".json";
  if (set.empty() || set.find('/') != std::string::npos || set.front() == '.') {
    return "\"" + set + "\" names no screen definitions";
  }
  std::ifstream stream(resourcesDir / file);
  if (!stream) return "\"" + file + "\" cannot be read in \"" + resourcesDir.string() + "\"";
  const nlohmann::json parsed = nlohmann::json::parse(stream, nullptr, false);
  if (!parsed.is_object()) return "\"" + file + "\" in \"" + resourcesDir.string() + "\" is not a JSON object";
  const DefinitionSet screens = parseDefinitionSet(parsed);
  // Missing here means absent or not an object; a screen that lost all its controls to errors is
  // still found.
  if (screens.count(identifier) == 0) {
    return "\"" + file + "\" has no usable definition \"" + identifier + "\"";
  }
  return {};
}

}  // namespace tolvex::views
