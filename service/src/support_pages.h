#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::sandbox {

// Where the support pages live; a page NAME is served on PREFIX + NAME + ".aspx".
inline constexpr std::string_view kSupportPagePrefix = "/Service/CSCenter/";
inline constexpr std::string_view kSupportMenuPage = "menu";
inline constexpr std::string_view kTermsPagePath = "/Service/CSCenter/Type5/View5.aspx";

// Who opened the support pages, as the query named them; both are outside input.
struct SupportVisitor {
  std::string gameKey;
  std::string userKey;  // empty: nobody signed in
};

// Every page name of the family, the menu first: the menu links to each of
// the others, and each of them back to the menu.
std::vector<std::string_view> supportPageNames();
// The page for the visitor; nullopt for a name that is not a support page.
std::optional<std::string> renderSupportPage(std::string_view name, const SupportVisitor& visitor);

enum class TermsKind { Service, Privacy };
// "1" terms of service, "3" privacy policy; nullopt for anything else.
std::optional<TermsKind> termsKindOf(std::string_view code);
// The text in the language of a device locale ("ko-kr", "ko_KR", "KO" -> Korean),
// in English for every language without a text of its own.
std::string renderTermsPage(TermsKind kind, std::string_view locale);

// An error page saying `message`, which may hold outside input.
std::string renderSupportErrorPage(std::string_view message);

// `text` made safe to place in HTML: escaped, with every byte that is not
// part of valid UTF-8 and every control character but tab and newline
// shown as U+FFFD.
std::string htmlText(std::string_view text);

}  // namespace tolvex::sandbox
