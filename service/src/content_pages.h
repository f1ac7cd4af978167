#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex::sandbox {

// The family of the banners' content pages.
inline constexpr std::string_view kBannerPages = "banners";
// Pages that try what a page must not do in the SDK's web views.
inline constexpr std::string_view kCheckPagesFamily = "checks";

// Letters, digits, '-' and '_' only, at most 64: a page or family name can
// never name anything outside the page table.
bool isPageName(std::string_view name);

// "/pages/FAMILY/NAME.html", where the sandbox serves the page.
std::string contentPagePath(std::string_view family, std::string_view name);

// "http://HOST" for the Host header a request came with, so that a page URL
// works whatever address and port the client used; nullopt unless `host` is a
// plain name or address with an optional port.
std::optional<std::string> originOfHost(std::string_view host);

}  // namespace tolvex::sandbox
