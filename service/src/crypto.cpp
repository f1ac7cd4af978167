/*
 * Makes random hex strings, SHA-256 hashes and HMACs, and compares secrets, with OpenSSL for the
 * digests and the kernel for the random bytes. Private helpers hash text to 32 raw bytes and turn
 * bytes into hex; the public functions build on them and share no state. A failing library call
 * ends in std::runtime_error, not in a partial result.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace tolvex::sandbox {
namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

Digest sha256(std::string_view data) {
  Digest digest{};
  if (EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return digest;
}

std::string toHex(const unsigned char* bytes, std::size_t count, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace

std::string randomHex(std::size_t byteCount, bool upperCase) {
  // The kernel's generator: a tenth of the instructions of OpenSSL's, which
  // matters inside a login's write transaction.
  std::vector<unsigned char> bytes(byteCount);
  // getrandom may return fewer bytes than asked, so the loop goes on from `filled` until the
  // buffer is full. For a count of 0 it does not run, and the result is empty.
  for (std::size_t filled = 0; filled < bytes.size();) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("random generator failed");
    filled += static_cast<std::size_t>(got);
  }
  return toHex(bytes.data(), bytes.size(), upperCase);
}

std::string sha256Hex(std::string_view data) {
  const Digest digest = sha256(data);
  return toHex(digest.data(), digest.size(), false);
}

// A count of 16 gives 32 hex digits; one above 32 is cut to 32 and gives 64.
std::string hmacSha256Hex(std::string_view key, std::string_view data, std::size_t byteCount) {
  Digest digest{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), &length) ||
      length != digest.size()) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  return toHex(digest.data(), std::min(byteCount, digest.size()), false);
}

std::string pkceS256Challenge(std::string_view verifier) {
  const Digest digest = sha256(verifier);
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int bitCount = 0;
  // At most 12 bits are pending at a time; older ones shift out of the top of the unsigned value
  // unused. The 32 bytes give 42 full characters, 252 bits.
  for (unsigned char byte : digest) {
    bits = (bits << 8) | byte;
    bitCount += 8;
    while (bitCount >= 6) {
      bitCount -= 6;
      out.push_back(kAlphabet[(bits >> bitCount) & 0x3F]);
    }
  }
  // Four of the 256 bits remain: shifted up by 6 - 4 = 2, they make the 43rd and last character.
  if (bitCount > 0) {
    out.push_back(kAlphabet[(bits << (6 - bitCount)) & 0x3F]);
  }
  return out;
}

bool sameSecret(std::string_view given, std::string_view expected) {
  const Digest one = sha256(given);
  const Digest other = sha256(expected);
  return CRYPTO_memcmp(one.data(), other.data(), one.size()) == 0;
}

}  // namespace tolvex::sandbox
