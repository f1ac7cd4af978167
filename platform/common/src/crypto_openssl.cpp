/*
 * Random bytes, SHA-256, HMAC-SHA256, comparison and wiping on OpenSSL's libcrypto. A refused
 * length or a failed library call comes back as false or none.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>

#include "tolvex/common/crypto.h"

namespace tolvex::common {

bool randomBytes(std::span<unsigned char> into) {
  // RAND_bytes takes its length as an int, so a larger span is refused before the cast could
  // change it.
  return into.size() <= INT_MAX && RAND_bytes(into.data(), static_cast<int>(into.size())) == 1;
}

std::optional<Sha256Digest> sha256(std::string_view data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

std::optional<Sha256Digest> hmacSha256(std::string_view key, std::string_view data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // Only the key is bounded here: HMAC takes its length as an int, but the data's as a size_t.
  if (key.size() > INT_MAX ||
      HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
           data.size(), digest.data(), &length) == nullptr ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads a.size() bytes from both, so the lengths must match first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void cleanse(std::span<unsigned char> bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

}  // namespace tolvex::common
