/*
 * Checks the pieces a desktop sign-in is built from, without a browser or a network: the PKCE
 * verifier and challenge, random tokens, and query strings in both directions. Random values are
 * judged by their shape and by two draws being different, the rest by fixed expected text. A query
 * that cannot be decoded has to come back as no value, which the table of cases keeps apart from
 * an empty set of fields.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "case_name.h"
#include "tolvex/desktop/pkce_challenge.h"
#include "tolvex/common/url_encoding.h"

namespace tolvex::desktop {
namespace {

// The parameter is unsigned because isalnum is undefined for negative values. Padding with "=" is
// refused, but empty text passes, so callers check the length as well.
bool isBase64Url(const std::string& text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

TEST(DesktopSignInPkce, S256MatchesTheRfc7636Example) {
  // RFC 7636, appendix B.
  EXPECT_EQ(PkceChallenge::s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(DesktopSignInPkce, GeneratesFreshVerifiersOfTheAllowedShape) {
  const auto first = PkceChallenge::generate();
  const auto second = PkceChallenge::generate();
  ASSERT_TRUE(first && second);
  // RFC 7636 allows a verifier of 43 to 128 characters.
  EXPECT_GE(first->verifier.size(), 43U);
  EXPECT_LE(first->verifier.size(), 128U);
  EXPECT_TRUE(isBase64Url(first->verifier)) << first->verifier;
  EXPECT_EQ(first->challenge, PkceChallenge::s256(first->verifier));
  EXPECT_NE(first->verifier, second->verifier);
}

TEST(DesktopSignInPkce, StateTokensAreUrlSafeAndUnpredictable) {
  const auto first = randomUrlSafeToken(32);
  const auto second = randomUrlSafeToken(32);
  ASSERT_TRUE(first && second);
  // 32 bytes are 256 bits, and at 6 bits a character that takes 42.67, rounded up to 43.
  EXPECT_EQ(first->size(), 43U);  // 256 bits, unpadded
  EXPECT_TRUE(isBase64Url(*first)) << *first;
  EXPECT_NE(*first, *second);
}

TEST(DesktopSignInUrlEncoding, EncodesEverythingButUnreservedCharacters) {
  EXPECT_EQ(common::percentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(common::percentEncode("a b&c=d+e/f?g#h%i"), "a%20b%26c%3Dd%2Be%2Ff%3Fg%23h%25i");
  // Escaping works byte by byte: the two UTF-8 bytes of one letter become two escapes.
  EXPECT_EQ(common::percentEncode("\xC3\xA9\n"), "%C3%A9%0A");
  EXPECT_EQ(common::encodeQuery({{"scope", "public_profile,email"}, {"redirect_uri", "http://127.0.0.1:1/callback"}}),
            "scope=public_profile%2Cemail&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Fcallback");
}

TEST(DesktopSignInUrlEncoding, DecodesWhatItEncodes) {
  // The "+" and "%" in the values would come back changed if the encoder left them bare, as the
  // decoder reads "+" as a space.
  const common::QueryFields fields = {{"state", "a+b c&d=e%f"}, {"code", "\xC3\xA9/?#"}, {"empty", ""}};
  const auto decoded = common::decodeQuery(common::encodeQuery(fields));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (std::map<std::string, std::string>(fields.begin(), fields.end())));
}

// No value in expected means the whole query is refused, while an empty map means it was read and
// held no fields.
struct DecodeCase {
  const char* name;
  std::string query;
  std::optional<std::map<std::string, std::string>> expected;
};

class QueryDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(QueryDecoding, DecodesOrRefuses) { EXPECT_EQ(common::decodeQuery(GetParam().query), GetParam().expected); }

using Fields = std::map<std::string, std::string>;
// Names are compared after decoding: %61 is "a", so "st%61te" repeats "state" and the last query
// is refused like the plain repetition before it.
INSTANTIATE_TEST_SUITE_P(
    DesktopSignIn, QueryDecoding,
    ::testing::Values(DecodeCase{"Empty", "", Fields{}},
                      DecodeCase{"PlusAndEscapes", "code=a+b%2Bc&state=%7e", Fields{{"code", "a b+c"}, {"state", "~"}}},
                      DecodeCase{"EmptyFieldsAndValues", "&&flag&x=", Fields{{"flag", ""}, {"x", ""}}},
                      DecodeCase{"CutEscape", "state=%4", std::nullopt},
                      DecodeCase{"NotHexEscape", "state=%zz", std::nullopt},
                      DecodeCase{"RepeatedName", "state=a&code=c&state=b", std::nullopt},
                      DecodeCase{"RepeatedOnceDecoded", "st%61te=a&state=b", std::nullopt}),
    testing::CaseName());

}  // namespace
}  // namespace tolvex::desktop
