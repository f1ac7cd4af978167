#pragma once

#include <array>
#include <string_view>

namespace tolvex::testing {

struct AddressCase {
  std::string_view name;
  std::string_view text;
};

// Texts a page, a banner record or a push may carry that mention "http://" or
// "https://" yet are no web address: none may reach a browser or a web view.
inline constexpr std::array<AddressCase, 26> kHostileAddresses{{
    {"FileWithHttpInFragment", "file:///etc/passwd#http://x"},
    {"JavascriptWithHttpComment", "javascript:alert(1)//http://x"},
    {"SmbShareWithHttpsQuery", "smb://host/share?https://x"},
    {"ProgramNameBeforeAddress", "xcalc http://x"},
    {"CustomSchemeHandler", "x-scheme-handler://run?from=http://"},
    {"PercentEncodedScheme", "%68ttp://example.test/"},
    {"PercentEncodedColon", "http%3A//example.test/"},
    {"UpperCaseFile", "FILE:///etc/passwd?https://x"},
    {"UpperCaseJavascript", "JAVASCRIPT:alert(1)//https://x"},
    {"DataWithHttpInQuery", "data:text/html,<b>hi</b>?u=http://x"},
    {"AboutWithHttpInQuery", "about:blank?http://x"},
    {"MailtoWithHttpBody", "mailto:a@example.test?body=http://x"},
    {"FtpWithHttpQuery", "ftp://example.test/?http://x"},
    {"SpaceBeforeScheme", " https://example.test/"},
    {"TabBeforeScheme", "\thttps://example.test/"},
    {"NewlineInHost", "https://example.test\n.evil.test/"},
    {"SpaceInHost", "https://exa mple.test/"},
    {"NoHost", "http:///etc/passwd"},
    {"NothingAfterScheme", "https://"},
    {"PortWithoutHost", "http://:8080/"},
    {"OneSlash", "http:/example.test/"},
    {"NoSlashes", "http:example.test"},
    {"BackslashBeforeAt", "https://example.test\\@evil.test/"},
    {"TwoAtSigns", "http://a@b@evil.test/"},
    {"PercentEncodedHost", "http://evil.test%2Fexample.test/"},
    {"PortTooLarge", "https://example.test:99999/"},
}};

// Web addresses, some in unusual but valid forms: each still works.
inline constexpr std::array<AddressCase, 6> kWebAddresses{{
    {"Https", "https://example.test/offer"},
    {"LoopbackWithPort", "http://127.0.0.1:8640/pages/banners/offers.html"},
    {"UpperCaseSchemeAndHost", "HTTPS://Example.TEST/Path?Q=1#F"},
    {"UserPart", "https://user:pw@example.test/"},
    {"IPv6Literal", "http://[::1]:8080/"},
    {"HttpInsideQuery", "https://example.test/a%20b?next=http://other.test/"},
}};

}  // namespace tolvex::testing
