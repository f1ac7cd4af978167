#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex::linux_host {

// A POSIX locale name (language[_territory][.codeset][@modifier]) as a
// language tag: "ko_KR.UTF-8" → "ko-KR", "sr_RS@latin" → "sr-Latn-RS".
// "C", "POSIX" and "" are "en"; none for a name that is no locale.
std::optional<std::string> languageTagFromLocale(std::string_view locale);

// The locale's territory in upper case ("KR"), none when it has none.
std::optional<std::string> localeTerritory(std::string_view locale);

}  // namespace tolvex::linux_host
