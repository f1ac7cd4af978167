#include "tolvex/platform/web_address.h"

#include <gtest/gtest.h>

#include <string>

#include "hostile_addresses.h"

namespace tolvex::platform {
namespace {

// Texts that name "http://" without being web addresses, and web addresses in unusual forms.
TEST(WebAddress, OnlyWebAddressesParse) {
  const auto verdict = [](const testing::AddressCase& address, bool web) {
    SCOPED_TRACE(address.name);
    WebAddressProblem problem = web ? WebAddressProblem::badHost : WebAddressProblem::none;
    EXPECT_EQ(parseWebAddress(address.text, &problem).has_value(), web);
    EXPECT_EQ(problem == WebAddressProblem::none, web);
    EXPECT_EQ(isWebViewAddress(address.text), web);
  };
  for (const auto& hostile : testing::kHostileAddresses) verdict(hostile, false);
  for (const auto& address : testing::kWebAddresses) verdict(address, true);
}

TEST(WebAddress, EachProblemIsNamed) {
  const std::pair<std::string, WebAddressProblem> cases[] = {
      {"", WebAddressProblem::empty},
      {"https://example.test/a b", WebAddressProblem::badCharacter},
      {std::string("https://example.test/\0", 22), WebAddressProblem::badCharacter},
      {"https://example.test/\x7f", WebAddressProblem::badCharacter},
      {"example.test/path", WebAddressProblem::noScheme},
      {"://example.test/", WebAddressProblem::noScheme},
      {"1http://example.test/", WebAddressProblem::noScheme},
      {"%68ttp://example.test/", WebAddressProblem::noScheme},
      {"httpx://example.test/", WebAddressProblem::notWebScheme},
      {"javascript:alert(1)//http://x", WebAddressProblem::notWebScheme},
      {"http:example.test", WebAddressProblem::noAuthority},
      {"http:/example.test", WebAddressProblem::noAuthority},
      {"http://a@b@example.test/", WebAddressProblem::badUserInfo},
      {"http://a%zz@example.test/", WebAddressProblem::badUserInfo},
      {"https://example.test\\@evil.test/", WebAddressProblem::badUserInfo},
      {"http:///path", WebAddressProblem::noHost},
      {"http://user@/", WebAddressProblem::noHost},
      {"http://:80/", WebAddressProblem::noHost},
      {"http://exa%6dple.test/", WebAddressProblem::badHost},
      {"http://example.test\\evil.test/", WebAddressProblem::badHost},
      {"http://ex!ample.test/", WebAddressProblem::badHost},
      {"http://\xed\x95\x9c.test/", WebAddressProblem::badHost},
      {"http://.../", WebAddressProblem::badHost},
      {"http://[::1/", WebAddressProblem::badHost},
      {"http://[::1]x/", WebAddressProblem::badHost},
      {"http://[example]/", WebAddressProblem::badHost},
      {"http://[fe80::1%25eth0]/", WebAddressProblem::badHost},
      {"http://example.test:http/", WebAddressProblem::badPort},
      {"http://example.test:65536/", WebAddressProblem::badPort},
      {"http://example.test:-1/", WebAddressProblem::badPort},
      {"http://example.test:1:2/", WebAddressProblem::badPort},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    WebAddressProblem problem = WebAddressProblem::none;
    EXPECT_FALSE(parseWebAddress(text, &problem));
    EXPECT_EQ(problem, expected) << describeProblem(problem);
  }
}

TEST(WebAddress, OriginFoldsCaseAndFillsTheDefaultPort) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTPS://Example.TEST/Path", "https://example.test:443"},
      {"http://example.test", "http://example.test:80"},
      {"http://example.test:/", "http://example.test:80"},
      {"http://example.test:8640?q", "http://example.test:8640"},
      {"https://user:p%41ss@Example.test#frag", "https://example.test:443"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"https://[2001:DB8::1]/", "https://[2001:db8::1]:443"},
      {"http://127.0.0.1:0/", "http://127.0.0.1:0"},
      // Beyond the host the text is the browser's: non-ASCII, quotes and backslashes pass.
      {"https://example.test/\xed\x95\x9c?q=\"a\"|`b`\\c", "https://example.test:443"},
  };
  for (const auto& [text, origin] : cases) {
    SCOPED_TRACE(text);
    const auto address = parseWebAddress(text);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->origin(), origin);
  }
}

TEST(WebAddress, SameOriginNeedsSchemeHostAndPortAlike) {
  EXPECT_TRUE(sameOrigin("http://127.0.0.1:8640/a", "HTTP://127.0.0.1:8640/b?c#d"));
  EXPECT_TRUE(sameOrigin("https://example.test/", "https://example.test:443/x"));
  EXPECT_FALSE(sameOrigin("http://127.0.0.1:8640/", "http://localhost:8640/"));
  EXPECT_FALSE(sameOrigin("http://example.test/", "https://example.test/"));
  EXPECT_FALSE(sameOrigin("http://example.test:8080/", "http://example.test:8081/"));
  EXPECT_FALSE(sameOrigin("http://example.test.evil.test/", "http://example.test/"));
  EXPECT_FALSE(sameOrigin("close:", "close:"));
  EXPECT_FALSE(sameOrigin("", ""));
}

TEST(WebAddress, WebViewsAlsoShowTheBlankPages) {
  EXPECT_TRUE(isWebViewAddress("about:blank"));
  EXPECT_TRUE(isWebViewAddress("about:srcdoc"));
  for (const char* text : {"about:config", "ABOUT:BLANK", "about:blank#x", "about:", "blob:http://x/1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(isWebViewAddress(text));
  }
}

}  // namespace
}  // namespace tolvex::platform
