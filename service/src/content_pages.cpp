// Static HTML pages served under /pages/<family>/<name>.html. A family is one
// table of pages sharing a layout; adding a family is one more table entry.
#include "content_pages.h"

#include "consent_page.h"
#include "routes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <span>
#include <stdexcept>

namespace tolvex::sandbox {
namespace {

// The name becomes part of the page's address, and link must be the name of an entry in the same
// family, or renderAll throws.
struct PageEntry {
  std::string_view name;
  std::string_view title;
  std::string_view text;
  std::string_view link;  // another page of the same family, linked by its title
};

struct Link {
  std::string_view href;  // empty: none
  std::string_view text;
};

// The span only refers to the table of entries, which therefore has to be static, as
// kBannerPageEntries is.
struct PageFamily {
  std::string_view name;
  std::span<const PageEntry> pages;
  Link extraLink;  // on every page of the family, before the link to another page
};

// Named in service/README.md's banner table; the seed refers to them by name.
constexpr PageEntry kBannerPageEntries[] = {
    {"offers", "All offers", "Every offer of the sample game, one tap away.", "welcome-portrait"},
    {"welcome-portrait", "Welcome back", "Your daily reward is waiting — 100 gems.", "offers"},
    {"welcome-landscape", "Welcome back", "Your daily reward is waiting — 100 gems.", "offers"},
    {"season-portrait", "A new season", "Season 3 starts today: new maps, new rivals.", "offers"},
    {"season-landscape", "A new season", "Season 3 starts today: new maps, new rivals.", "offers"},
    {"news-top-portrait", "News", "Version 1.2 is out. Read what changed.", "offers"},
    {"news-top-landscape", "News", "Version 1.2 is out. Read what changed.", "offers"},
    {"gems-portrait", "Gems ×2", "Every gem pack counts double this week.", "offers"},
    {"gems-landscape", "Gems ×2", "Every gem pack counts double this week.", "offers"},
    {"sale-portrait", "Shop sale", "Everything in the shop at half price until Sunday.", "offers"},
    {"sale-landscape", "Shop sale", "Everything in the shop at half price until Sunday.", "offers"},
    {"shop-strip-portrait", "Starter pack", "Gems, coins and a hero for 0,99 €.", "offers"},
    {"shop-strip-landscape", "Starter pack", "Gems, coins and a hero for 0,99 €.", "offers"},
    {"tip-portrait", "Tip", "Hold the jump button to jump higher.", "offers"},
    {"tip-landscape", "Tip", "Hold the jump button to jump higher.", "offers"},
    {"quest-landscape", "Daily quest", "Win three races today for a chest.", "offers"},
};

// The family's name is the folder in its pages' addresses, so changing it moves all of them.
constexpr PageFamily kFamilies[] = {
    {kBannerPages, kBannerPageEntries, {"showwebview:https://example.test/offer", "See the offer"}},
};

// Pages that try what a page in the SDK's web views must not do: give a page
// command from a frame inside it, open the browser without a touch, move to
// what is no web page. Without script: each moves itself at once (a refresh
// to `refresh`) or holds frames or a link.
struct CheckPage {
  // Used in the address as it stands; the frames in frame-commands name two of these pages.
  std::string_view name;
  std::string_view title;
  std::string_view refresh;  // empty: none
  // Inserted without escaping, since it has to hold frames and links; keep it to fixed markup.
  std::string_view body;     // HTML
};

// The iframe addresses are written out in full, so renaming the family, frame-close or frame-open
// means changing them too. renderAll checks the links of banner pages, but not these.
constexpr CheckPage kCheckPages[] = {
    {"frame-commands", "Commands from frames", "",
     "<p>The frames below ask to close this page and to open the browser.</p>\n"
     "<iframe src=\"/pages/checks/frame-close.html\"></iframe>\n"
     "<iframe src=\"/pages/checks/frame-open.html\"></iframe>\n"},
    {"frame-close", "Close from a frame", "close:", ""},
    {"frame-open", "Open from a frame", "showwebview:https://example.test/from-frame", ""},
    {"close-on-load", "Close at once", "close:", ""},
    {"open-on-load", "Open at once", "showwebview:https://example.test/untouched", ""},
    {"open-on-touch", "Open on a touch", "",
     "<a href=\"showwebview:https://example.test/touched\" "
     "style=\"display:block;position:fixed;left:0;top:0;right:0;bottom:0\">Touch to open</a>\n"},
    {"to-data", "To a data address", "data:text/html,<b>data</b>", ""},
    {"to-file", "To a file", "file:///etc/passwd#http://x", ""},
    {"to-custom", "To another scheme", "x-scheme-handler://run?from=http://", ""},
};

// Passed to fmt::format as an argument, so the braces stay single.
constexpr std::string_view kStyle =
    "body { margin: 0; font: 15px/1.4 system-ui, sans-serif; color: #1c1e21; background: #fff7e6; }"
    " main { padding: 12px 16px; } h1 { margin: 0 0 6px; font-size: 20px; } p { margin: 0 0 8px; }"
    " a { color: #b5470b; }";

// Escapes the title, which appears both as the page's title and as its heading. Content and head
// go in unescaped, so callers hand over finished HTML; head has to bring its own line end.
std::string document(std::string_view title, std::string_view content, std::string_view head = {}) {
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n{3}"
      "<title>{0}</title>\n<style>{1}</style>\n</head>\n<body>\n<main>\n<h1>{0}</h1>\n{2}"
      "</main>\n</body>\n</html>\n",
      htmlEscape(title), kStyle, content, head);
}

// The refresh waits 0 seconds, so the page moves on as soon as it is loaded: "close:" gives the
// content "0;url=close:". Escaping keeps the <b> of the data address inside the attribute, and the
// browser undoes it before following the address.
std::string render(const CheckPage& page) {
  const std::string head =
      page.refresh.empty() ? std::string()
                           : fmt::format("<meta http-equiv=\"refresh\" content=\"0;url={}\">\n", htmlEscape(page.refresh));
  return document(page.title, page.body, head);
}

// The caller has already looked up the linked entry, so the link can show its title: a page
// linking to "offers" shows "All offers".
std::string render(const PageFamily& family, const PageEntry& page, const PageEntry& linked) {
  std::string content = fmt::format("<p>{}</p>\n", htmlEscape(page.text));
  if (!family.extraLink.href.empty()) {
    content += fmt::format("<p><a href=\"{}\">{}</a></p>\n", htmlEscape(family.extraLink.href),
                           htmlEscape(family.extraLink.text));
  }
  content += fmt::format("<p><a href=\"{}\">{}</a></p>\n",
                         htmlEscape(contentPagePath(family.name, linked.name)),
                         htmlEscape(linked.title));
  return document(page.title, content);
}

using Pages = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// Renders every page in advance into a map from family to page name to HTML, so a mistake in the
// tables shows before any route is added.
Pages renderAll() {
  Pages pages;
  for (const PageFamily& family : kFamilies) {
    auto& rendered = pages[std::string(family.name)];
    for (const PageEntry& page : family.pages) {
      const auto linked = std::find_if(family.pages.begin(), family.pages.end(),
                                       [&](const PageEntry& p) { return p.name == page.link; });
      // A mistyped link stops the program's set-up here instead of becoming a dead link in a page.
      if (linked == family.pages.end()) {
        throw std::logic_error(fmt::format("page {}/{} links to no page", family.name, page.name));
      }
      // emplace keeps the first entry, so a second page of the same name would be dropped without
      // a word.
      rendered.emplace(page.name, render(family, page, *linked));
    }
  }
  auto& checks = pages[std::string(kCheckPagesFamily)];
  for (const CheckPage& page : kCheckPages) checks.emplace(page.name, render(page));
  return pages;
}

// Rendered on the first call and kept until the program ends. The route handlers hold references
// into this map, so it must stay static and unchanged.
const Pages& allPages() {
  static const Pages pages = renderAll();
  return pages;
}

constexpr std::string_view kNotFound =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<title>No such page</title>\n</head>\n<body>\n<p>No such page.</p>\n</body>\n</html>\n";

}  // namespace

// Accepts 1 to 64 letters, digits, '-' or '_'. With no dot or slash allowed, a name stays one
// segment of a path: "../x" is refused. The characters are taken as unsigned because isalnum is
// undefined for negative values.
bool isPageName(std::string_view name) {
  return !name.empty() && name.size() <= 64 &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_';
         });
}

// Joins the parts without escaping or checking them, so both should keep to the characters
// isPageName accepts. Routes and links both use it, which keeps them in step.
std::string contentPagePath(std::string_view family, std::string_view name) {
  return fmt::format("/pages/{}/{}.html", family, name);
}

std::optional<std::string> originOfHost(std::string_view host) {
  const bool plain = !host.empty() && host.size() <= 255 &&
                     std::all_of(host.begin(), host.end(), [](unsigned char c) {
                       return std::isalnum(c) || std::string_view(".-:[]").find(c) !=
                                                     std::string_view::npos;
                     });
  if (!plain) return std::nullopt;
  return fmt::format("http://{}", host);
}

// Adds one GET route per rendered page. The first call also renders the pages, so the logic_error
// for a bad link comes out of here.
void registerContentPageRoutes(RouteContext& context) {
  for (const auto& [family, pages] : allPages()) {
    for (const auto& [name, page] : pages) {
      // The handler captures a reference to the stored HTML, not a copy; it stays valid because
      // the map in allPages is static.
      context.routes.add("GET", contentPagePath(family, name),
                         [&page = page](const HttpRequest&) { return htmlAnswer(200, page); });
    }
  }
  // Covers names the tables do not have, so that a web view shows a readable page along with the
  // 404.
  context.routes.addUnder("/pages/", "GET",
                          [](const HttpRequest&) { return htmlAnswer(404, std::string(kNotFound)); });
}

}  // namespace tolvex::sandbox
