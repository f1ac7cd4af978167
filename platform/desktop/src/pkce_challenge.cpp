/*
 * Makes random tokens and the PKCE pair of verifier and challenge, and compares texts in constant
 * time. generate() draws a verifier, and s256() hashes its text into the challenge. Both the
 * random and the hashed bytes pass through base64Url(), so the results can go into a URL as they
 * are.
 */
#include "tolvex/desktop/pkce_challenge.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <vector>

namespace tolvex::desktop {
namespace {

// 32 bytes become 43 characters, the shortest verifier PKCE allows.
constexpr std::size_t kVerifierBytes = 32;

std::string base64Url(const unsigned char* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  text.reserve((size * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned triple = (unsigned{data[i]} << 16U) | (unsigned{data[i + 1]} << 8U) | unsigned{data[i + 2]};
    text.push_back(kAlphabet[(triple >> 18U) & 63U]);
    text.push_back(kAlphabet[(triple >> 12U) & 63U]);
    text.push_back(kAlphabet[(triple >> 6U) & 63U]);
    text.push_back(kAlphabet[triple & 63U]);
  }
  // Left-over bytes are not padded with '=': one byte gives two characters and two give three, so
  // a single 0xFF becomes "_w".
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
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return std::nullopt;
  std::string token = base64Url(random.data(), random.size());
  OPENSSL_cleanse(random.data(), random.size());
  return token;
}

std::optional<PkceChallenge> PkceChallenge::generate() {
  auto verifier = randomUrlSafeToken(kVerifierBytes);
  if (!verifier) return std::nullopt;
  // Computed before the verifier is moved away in the next line.
  std::string challenge = s256(*verifier);
  return PkceChallenge{std::move(*verifier), std::move(challenge)};
}

std::string PkceChallenge::s256(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64Url(digest.data(), digest.size());
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Lengths are compared first, since CRYPTO_memcmp() reads a.size() bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tolvex::desktop
