/*
 * Turns POSIX locale names into language tags and territories. Both public functions first deal
 * with the default names ("C", "POSIX", empty), then let parseLocale cut the name into language,
 * territory and modifier and normalise their case. The tag is put together from those pieces, with
 * a script taken from the modifier or, for Chinese, from the territory.
 */
#include "locale_tags.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tolvex::linux_host {
namespace {

struct PosixLocale {
  std::string language;
  std::string territory;
  std::string modifier;
};

bool allOf(std::string_view text, int (*test)(int)) {
  // The ctype functions are undefined for negative values, so each char is made unsigned first.
  return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

std::string withCase(std::string_view text, int (*convert)(int)) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [convert](char c) { return static_cast<char>(convert(static_cast<unsigned char>(c))); });
  return out;
}

// None for "C"/"POSIX" and for names that are no locale.
std::optional<PosixLocale> parseLocale(std::string_view locale) {
  PosixLocale parsed;
  // The modifier comes off before the codeset because it stands last: "sr_RS.UTF-8@latin" leaves
  // "sr_RS.UTF-8", then "sr_RS". A part that is absent gives npos, and substr then keeps the whole
  // text.
  if (const auto at = locale.find('@'); at != std::string_view::npos) {
    parsed.modifier = withCase(locale.substr(at + 1), ::tolower);
    locale = locale.substr(0, at);
  }
  locale = locale.substr(0, locale.find('.'));
  const auto underscore = locale.find('_');
  const std::string_view language = locale.substr(0, underscore);
  // Two to eight letters, else the name is no locale at all.
  if (language.size() < 2 || language.size() > 8 || !allOf(language, ::isalpha)) {
    return std::nullopt;
  }
  parsed.language = withCase(language, ::tolower);
  if (underscore != std::string_view::npos) {
    const std::string_view territory = locale.substr(underscore + 1);
    // Two letters or three digits, as in "es_419". Anything else is dropped while the language
    // stays, so "en_USA" parses as "en" alone.
    const bool valid = (territory.size() == 2 && allOf(territory, ::isalpha)) ||
                       (territory.size() == 3 && allOf(territory, ::isdigit));
    if (valid) {
      parsed.territory = withCase(territory, ::toupper);
    }
  }
  return parsed;
}

bool isPosixDefault(std::string_view locale) {
  // Cuts at the codeset or modifier, so "C.UTF-8" is a default name too.
  locale = locale.substr(0, locale.find_first_of(".@"));
  return locale.empty() || locale == "C" || locale == "POSIX";
}

// Modifiers that name a script or a variant; others (such as "euro") are dropped.
std::pair<std::string_view, std::string_view> modifierSubtags(std::string_view modifier) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kScripts{{
      {"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}}};
  for (const auto& [name, script] : kScripts) {
    if (modifier == name) {
      return {script, {}};
    }
  }
  if (modifier == "valencia") {
    // This view points into the caller's modifier, which must outlive it; the script names are
    // literals.
    return {{}, modifier};
  }
  return {};
}

// Chinese is written in two scripts and the phone's tags name the one in use
// ("zh-Hans-CN", "zh-Hant-TW"); a POSIX name gives the territory only.
std::string_view chineseScript(std::string_view territory) {
  return territory == "TW" || territory == "HK" || territory == "MO" ? "Hant" : "Hans";
}

}  // namespace

std::optional<std::string> languageTagFromLocale(std::string_view locale) {
  if (isPosixDefault(locale)) {
    return "en";
  }
  const auto parsed = parseLocale(locale);
  if (!parsed) {
    return std::nullopt;
  }
  auto [script, variant] = modifierSubtags(parsed->modifier);
  // A script given by the modifier wins over the one guessed from the territory. Plain "zh" has no
  // territory and becomes "zh-Hans".
  if (parsed->language == "zh" && script.empty()) script = chineseScript(parsed->territory);
  std::string tag = parsed->language;
  // Language tags need this order, script before territory before variant: "ca_ES.UTF-8@valencia"
  // gives "ca-ES-valencia".
  for (const std::string_view subtag : {script, std::string_view(parsed->territory), variant}) {
    if (!subtag.empty()) {
      tag.append("-").append(subtag);
    }
  }
  return tag;
}

std::optional<std::string> localeTerritory(std::string_view locale) {
  if (isPosixDefault(locale)) {
    return std::nullopt;
  }
  auto parsed = parseLocale(locale);
  if (!parsed || parsed->territory.empty()) {
    return std::nullopt;
  }
  return std::move(parsed->territory);
}

}  // namespace tolvex::linux_host
