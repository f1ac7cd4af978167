/*
 * Makes random URL-safe tokens and the PKCE pair of verifier and S256 challenge, both as base64url
 * without padding. generate() draws the verifier with randomUrlSafeToken() and derives the
 * challenge with s256(); if random bytes or the digest fail, there is no pair.
 */
#include "tolvex/desktop/pkce_challenge.h"

#include <vector>

#include "tolvex/common/crypto.h"

namespace tolvex::desktop {
namespace {

// 32 bytes encode to 43 characters, the shortest verifier PKCE allows.
constexpr std::size_t kVerifierBytes = 32;

std::string base64Url(const unsigned char* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // The length without padding, rounded up: 32 bytes give (128 + 2) / 3 = 43.
  text.reserve((size * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned triple = (unsigned{data[i]} << 16U) | (unsigned{data[i + 1]} << 8U) | unsigned{data[i + 2]};
    text.push_back(kAlphabet[(triple >> 18U) & 63U]);
    text.push_back(kAlphabet[(triple >> 12U) & 63U]);
    text.push_back(kAlphabet[(triple >> 6U) & 63U]);
    text.push_back(kAlphabet[triple & 63U]);
  }
  // One byte left over gives two characters and two bytes give three, with no "=" added.
  if (const std::size_t rest = size - i; rest > 0) {
    const unsigned pair = (unsigned{data[i]} << 16U) | (rest == 2 ? unsigned{data[i + 1]} << 8U : 0U);
    text.push_back(kAlphabet[(pair >> 18U) & 63U]);
    text.push_back(kAlphabet[(pair >> 12U) & 63U]);
    if (rest == 2) text.push_back(kAlphabet[(pair >> 6U) & 63U]);
  }
  return text;
}

}  // namespace

std::optional<std::string> randomUrlSafeToken(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  if (!common::randomBytes(random)) return std::nullopt;
  std::string token = base64Url(random.data(), random.size());
  // Wipes the raw bytes; the encoded token lives on in the returned string.
  common::cleanse(random);
  return token;
}

std::optional<PkceChallenge> PkceChallenge::generate() {
  auto verifier = randomUrlSafeToken(kVerifierBytes);
  if (!verifier) return std::nullopt;
  auto challenge = s256(*verifier);
  if (!challenge) return std::nullopt;
  return PkceChallenge{std::move(*verifier), std::move(*challenge)};
}

std::optional<std::string> PkceChallenge::s256(std::string_view verifier) {
  const auto digest = common::sha256(verifier);
  if (!digest) return std::nullopt;
  // The digest covers the verifier's text, not the random bytes behind it.
  return base64Url(digest->data(), digest->size());
}

bool constantTimeEquals(std::string_view a, std::string_view b) { return common::constantTimeEquals(a, b); }

}  // namespace tolvex::desktop
