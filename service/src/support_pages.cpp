// The support menu, its pages and the full texts of the terms, as the SDK's
// web view shows them. Every page ends with a "close:" link, which the SDK
// takes as closing the screen, so that even an error page can be left.
#include "support_pages.h"

#include "consent_page.h"
#include "url_encoded.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace tolvex::sandbox {
namespace {

// One page of the support family. The views and the span own nothing; they point at the constant
// tables below, which last as long as the program.
struct SupportPageEntry {
  std::string_view name;
  std::string_view title;
  std::span<const std::string_view> paragraphs;
};

constexpr std::string_view kMenuText[] = {
    "How can we help? Pick a topic below, or close this screen to return to the game.",
};

// Each array element becomes one paragraph. Adjacent literals are joined by the compiler, so only
// the commas separate paragraphs, and a dropped comma would silently merge two of them.
constexpr std::string_view kFaqText[] = {
    "I changed phones. How do I keep my progress? Link your guest account to Facebook or Google "
    "in the account screen before you switch, then sign in with it on the new phone.",
    "A purchase did not arrive. Restart the game: purchases not yet delivered are checked again "
    "at every start. If it is still missing, contact us with the time of the purchase.",
    "How do I stop notifications at night? Withdraw the night-time consent on the terms screen, "
    "or turn the game's notifications off in the system settings.",
};

constexpr std::string_view kContactText[] = {
    "Write to support@example.test and quote the game and player shown above, so that we can "
    "find your account. We answer within two working days.",
    "For a missing purchase, add the time of the purchase and the item you bought.",
};

constexpr std::string_view kAccountText[] = {
    "Signing in: play as a guest, or sign in with Facebook or Google. A guest account is kept on "
    "this device only.",
    "Linking: link your guest account to Facebook or Google to keep it when you change devices. "
    "An identity can be linked to one account of a game only.",
    "Deleting your account: ask us through the contact page; we delete the account's data within "
    "30 days.",
};

// The menu first: it links to every other page, and each of them back to it.
constexpr SupportPageEntry kSupportPages[] = {
    {kSupportMenuPage, "Tolvex Support", kMenuText},
    {"faq", "Frequently asked questions", kFaqText},
    {"contact", "Contact us", kContactText},
    {"account", "Account help", kAccountText},
};

// One text of the terms. Kind and language together are the key findTerms looks for. The language
// must be written in lower case, because renderTermsPage lowers the device's locale before it
// compares.
struct TermsText {
  TermsKind kind;
  std::string_view language;
  std::string_view title;
  std::span<const std::string_view> paragraphs;
};

// Plain text, not HTML: paragraphs() escapes each element, so markup written here would show up as
// characters on the page.
constexpr std::string_view kServiceEn[] = {
    "These terms govern your use of Tolvex, the platform that runs accounts, support and online "
    "services for the games built on it. By playing a game on Tolvex you accept them.",
    "Your account. You may play as a guest or sign in with Facebook or Google. Keep your sign-in "
    "to yourself: you are responsible for what is done with your account. A guest account lives "
    "on one device and is lost with it unless you link it.",
    "Virtual items. Gems, coins and other items bought or earned in a game are a licence to use "
    "them in that game. They have no value outside it and cannot be exchanged for money, except "
    "where the law requires a refund.",
    "Fair play. Do not cheat, exploit faults or harass other players. We may suspend an account "
    "that breaks these rules.",
    "Changes. When these terms change, the game asks you to accept them again. Questions go to "
    "support, from the game's support menu.",
};

// Holds the same five paragraphs in the same order as kServiceEn; a change to one text needs its
// counterpart in the other.
constexpr std::string_view kServiceKo[] = {
    "이 약관은 Tolvex 이용에 적용됩니다. Tolvex는 게임의 계정, 고객 지원, 온라인 서비스를 "
    "운영하는 플랫폼입니다. Tolvex에서 게임을 이용하면 이 약관에 동의한 것으로 봅니다.",
    "계정. 게스트로 이용하거나 Facebook 또는 Google 계정으로 로그인할 수 있습니다. 로그인 "
    "정보는 본인만 사용해야 하며, 계정에서 이루어지는 활동의 책임은 이용자에게 있습니다. "
    "게스트 계정은 한 기기에만 저장되므로, 연동하지 않으면 기기와 함께 사라집니다.",
    "가상 아이템. 게임에서 구매하거나 획득한 젬, 코인 등의 아이템은 그 게임 안에서만 쓸 수 "
    "있는 이용권입니다. 게임 밖에서는 가치가 없으며, 법률이 환불을 정한 경우를 제외하고 "
    "현금으로 바꿀 수 없습니다.",
    "공정한 플레이. 부정행위, 오류 악용, 다른 이용자에 대한 괴롭힘을 금지합니다. 이를 어긴 "
    "계정은 이용이 정지될 수 있습니다.",
    "약관 변경. 약관이 바뀌면 게임에서 다시 동의를 요청합니다. 궁금한 점은 게임의 고객센터 "
    "메뉴에서 문의해 주세요.",
};

constexpr std::string_view kPrivacyEn[] = {
    "This policy explains what Tolvex collects when you play a game on it, and why.",
    "What we collect. Your account key; the service you sign in with, with its user id and "
    "e-mail address; your device's model, operating system, language, country and time zone; "
    "and the purchases you make.",
    "Why. To keep your account and your purchases, to send the notifications you agreed to "
    "(at night only with your consent), to answer support requests and to keep games fair.",
    "Sharing. We share data only with the game's developer and with the companies that run "
    "Tolvex for us. We never sell it.",
    "Your choices. You can withdraw the night-time notification consent at any time, and ask "
    "support to show or delete your data. We delete it within 30 days of such a request.",
};

// Follows kPrivacyEn paragraph by paragraph.
constexpr std::string_view kPrivacyKo[] = {
    "이 방침은 Tolvex에서 게임을 이용할 때 어떤 정보를 왜 수집하는지 설명합니다.",
    "수집하는 정보. 계정 키, 로그인에 사용한 서비스와 그 사용자 ID 및 이메일 주소, 기기 모델, "
    "운영체제, 언어, 국가, 시간대, 그리고 구매 내역입니다.",
    "이용 목적. 계정과 구매 내역을 보관하고, 동의한 알림을 보내며(야간 알림은 동의한 경우에만), "
    "문의에 답변하고, 공정한 게임 환경을 지키기 위해 사용합니다.",
    "제공. 정보는 게임 개발사와 Tolvex 운영을 맡은 업체에만 제공하며, 판매하지 않습니다.",
    "이용자의 선택. 야간 알림 동의는 언제든 철회할 수 있으며, 고객센터에 본인 정보의 열람이나 "
    "삭제를 요청할 수 있습니다. 요청을 받으면 30일 안에 삭제합니다.",
};

// The language of the support pages and the fallback for terms. It needs a text of each kind in
// kTermsTexts and an entry in kCloseTexts, because neither lookup is checked when it is used for
// the default.
constexpr std::string_view kDefaultLanguage = "en";

constexpr TermsText kTermsTexts[] = {
    {TermsKind::Service, "en", "Terms of Service", kServiceEn},
    {TermsKind::Service, "ko", "이용약관", kServiceKo},
    {TermsKind::Privacy, "en", "Privacy Policy", kPrivacyEn},
    {TermsKind::Privacy, "ko", "개인정보 처리방침", kPrivacyKo},
};

struct CloseText {
  std::string_view language;
  std::string_view text;
};
// Every language used in kTermsTexts needs a label here: document() uses the entry it finds
// without testing whether there was one.
constexpr CloseText kCloseTexts[] = {{"en", "Close"}, {"ko", "닫기"}};

// Passed to fmt::format as an argument and not as part of the format string, so its braces need no
// doubling.
constexpr std::string_view kStyle =
    "body { margin: 0; font: 15px/1.5 system-ui, sans-serif; color: #1c1e21; background: #f4f6f8; }"
    " main { max-width: 640px; margin: 0 auto; padding: 12px 16px; }"
    " h1 { margin: 0 0 8px; font-size: 20px; } p { margin: 0 0 10px; }"
    " .who { color: #606770; font-size: 13px; } ul { padding-left: 20px; }"
    " a { color: #0b63b5; }";

// Builds the whole page around `content`. The title is escaped here, but the content is inserted
// as it stands, so callers must hand over finished HTML in which outside input has already gone
// through htmlText.
std::string document(std::string_view language, std::string_view title, std::string_view content) {
  const auto close = std::find_if(std::begin(kCloseTexts), std::end(kCloseTexts),
                                  [&](const CloseText& c) { return c.language == language; });
  // The arguments are numbered because the title is used twice, in the title element and in the
  // heading.
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"{0}\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>{1}</title>\n<style>{2}</style>\n</head>\n<body>\n<main>\n<h1>{1}</h1>\n{3}"
      "<p><a href=\"close:\">{4}</a></p>\n</main>\n</body>\n</html>\n",
      language, htmlText(title), kStyle, content, htmlText(close->text));
}

std::string paragraphs(std::span<const std::string_view> texts) {
  std::string html;
  for (std::string_view text : texts) html += fmt::format("<p>{}</p>\n", htmlText(text));
  return html;
}

// A link to another page of the family for the same visitor.
std::string supportLink(std::string_view name, std::string_view text, const SupportVisitor& visitor) {
  const std::string href =
      fmt::format("{}{}.aspx?{}", kSupportPagePrefix, name,
                  encodeUrlEncoded({{"pGameIdx", visitor.gameKey}, {"pUserKey", visitor.userKey}}));
  return fmt::format("<a href=\"{}\">{}</a>", htmlText(href), htmlText(text));
}

std::string visitorLine(const SupportVisitor& visitor) {
  // `player` is already HTML, with the user key escaped inside it, so it goes into the line below
  // without a second escaping that would show the tags as text.
  const std::string player =
      visitor.userKey.empty() ? "not signed in" : fmt::format("<b>{}</b>", htmlText(visitor.userKey));
  return fmt::format("<p class=\"who\">Game <b>{}</b> · Player {}</p>\n", htmlText(visitor.gameKey),
                     player);
}

std::string supportContent(const SupportPageEntry& page, const SupportVisitor& visitor) {
  std::string html = visitorLine(visitor) + paragraphs(page.paragraphs);
  // Pages other than the menu end with one link back and return here; only the menu goes on to the
  // list.
  if (page.name != kSupportMenuPage) {
    return html + fmt::format("<p>{}</p>\n",
                              supportLink(kSupportMenuPage, "Back to the support menu", visitor));
  }
  html += "<ul>\n";
  // Skips the first entry, which is the menu itself. This depends on the menu staying first in
  // kSupportPages.
  for (const SupportPageEntry& other : std::span(kSupportPages).subspan(1)) {
    html += fmt::format("<li>{}</li>\n", supportLink(other.name, other.title, visitor));
  }
  return html + "</ul>\n";
}

// The result points into the constant table, so it stays valid; nullptr means that no page has
// exactly this name, case included.
const SupportPageEntry* findSupportPage(std::string_view name) {
  const auto page = std::find_if(std::begin(kSupportPages), std::end(kSupportPages),
                                 [&](const SupportPageEntry& p) { return p.name == name; });
  return page == std::end(kSupportPages) ? nullptr : page;
}

// Gives nullptr when the kind has no text in that language, which renderTermsPage answers with the
// default language.
const TermsText* findTerms(TermsKind kind, std::string_view language) {
  const auto text = std::find_if(std::begin(kTermsTexts), std::end(kTermsTexts), [&](const TermsText& t) {
    return t.kind == kind && t.language == language;
  });
  return text == std::end(kTermsTexts) ? nullptr : text;
}

// Length of the valid UTF-8 sequence at the start of `text`; 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
  // char may be signed, and a byte such as 0xC3 would then be negative and pass for ASCII in the
  // comparison with 0x80.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte without a size check, so `text` must not be empty; the loop in htmlText
  // guarantees that.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range, narrowed against overlong forms and surrogates
  unsigned char high = 0xBF;
  // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // For example, E0 9F BF would spell U+07FF, which fits in two bytes.
    if (lead == 0xE0) low = 0xA0;
    // ED A0 80 would be U+D800, the first surrogate, so the second byte has to stop at 0x9F.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 8F BF BF would spell U+FFFF, which fits in three bytes.
    if (lead == 0xF0) low = 0x90;
    // F4 90 80 80 would be U+110000, one past the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, or a lead byte that no valid sequence has.
    return 0;
  }
  // The size comes first: a sequence cut off at the end of the text returns here before the bytes
  // behind it are read.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string htmlText(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string clean;
  clean.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8SequenceLength(text);
    const unsigned char first = static_cast<unsigned char>(text.front());
    // Carriage return counts as a control character here; only tab and newline are let through.
    const bool control = length == 1 && (first == 0x7F || (first < 0x20 && first != '\t' && first != '\n'));
    if (length == 0 || control) {
      clean += kReplacement;
      // Drops a single byte, so reading resumes right after the bad one. In E2 28 41 only E2 is
      // replaced and "(A" survives, while a cut-off E2 82 gives two replacement characters.
      text.remove_prefix(1);
    } else {
      clean += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  // Escaping comes last, on text that is valid UTF-8 by now.
  return htmlEscape(clean);
}

// The views point into the constant table, so a route handler may keep a name after the vector is
// gone.
std::vector<std::string_view> supportPageNames() {
  std::vector<std::string_view> names;
  for (const SupportPageEntry& page : kSupportPages) names.push_back(page.name);
  return names;
}

std::optional<std::string> renderSupportPage(std::string_view name, const SupportVisitor& visitor) {
  const SupportPageEntry* page = findSupportPage(name);
  if (!page) return std::nullopt;
  return document(kDefaultLanguage, page->title, supportContent(*page, visitor));
}

std::optional<TermsKind> termsKindOf(std::string_view code) {
  if (code == "1") return TermsKind::Service;
  if (code == "3") return TermsKind::Privacy;
  return std::nullopt;
}

std::string renderTermsPage(TermsKind kind, std::string_view locale) {
  // Cuts the locale at the first '-' or '_': "ko_KR" gives "ko". Without a separator the whole
  // text is kept, and an empty locale stays empty and ends up with the default language.
  std::string language(locale.substr(0, locale.find_first_of("-_")));
  // Lowers ASCII letters by hand, so the result does not depend on the process's C locale.
  std::transform(language.begin(), language.end(), language.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  const TermsText* text = findTerms(kind, language);
  if (!text) text = findTerms(kind, kDefaultLanguage);
  // Takes the language of the text that was found, not the one asked for: "fr" gives an English
  // page marked "en" with the "Close" label.
  return document(text->language, text->title, paragraphs(text->paragraphs));
}

// Escapes the message itself, so callers pass it raw; escaping it beforehand would show the
// entities to the player.
std::string renderSupportErrorPage(std::string_view message) {
  return document(kDefaultLanguage, "Page not available", fmt::format("<p>{}</p>\n", htmlText(message)));
}

}  // namespace tolvex::sandbox
