// CNG (bcrypt.dll): the system's generator, SHA-256 and HMAC-SHA256.
#include <windows.h>
#include <bcrypt.h>

#include <climits>

#include "tolvex/common/crypto.h"

namespace tolvex::common {
namespace {

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors are
// negative.
bool succeeded(NTSTATUS status) { return status >= 0; }

// SHA-256 of the data, or with `keyed` its HMAC-SHA256 under the key; the
// algorithm providers are opened once and kept for the process.
std::optional<Sha256Digest> digestOf(std::string_view key, std::string_view data, bool keyed) {
  static BCRYPT_ALG_HANDLE plain = nullptr;
  static BCRYPT_ALG_HANDLE hmac = nullptr;
  // A static local is initialised once even when threads arrive together, so both handles are set
  // before they are read. A failure is kept as well: every later call then answers none.
  static const bool opened =
      succeeded(BCryptOpenAlgorithmProvider(&plain, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
      succeeded(BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG));
  // ULONG has 32 bits, so on 64-bit Windows a longer size would be cut short by the casts below.
  if (!opened || key.size() > ULONG_MAX || data.size() > ULONG_MAX) return std::nullopt;
  BCRYPT_HASH_HANDLE hash = nullptr;
  auto* secret = reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
  // With no buffer given for the hash object, CNG allocates it itself, and BCryptDestroyHash frees
  // it.
  if (!succeeded(BCryptCreateHash(keyed ? hmac : plain, &hash, nullptr, 0, keyed ? secret : nullptr,
                                  keyed ? static_cast<ULONG>(key.size()) : 0, 0))) {
    return std::nullopt;
  }
  Sha256Digest digest{};
  const bool done =
      succeeded(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                               static_cast<ULONG>(data.size()), 0)) &&
      succeeded(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  // Destroyed before the result is looked at, so a failed hash is released too.
  BCryptDestroyHash(hash);
  if (!done) return std::nullopt;
  return digest;
}

}  // namespace

bool randomBytes(std::span<unsigned char> into) {
  // The system-preferred generator is chosen by the flag, which requires a null algorithm handle.
  return into.size() <= ULONG_MAX &&
         succeeded(BCryptGenRandom(nullptr, into.data(), static_cast<ULONG>(into.size()),
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

std::optional<Sha256Digest> sha256(std::string_view data) { return digestOf({}, data, false); }

std::optional<Sha256Digest> hmacSha256(std::string_view key, std::string_view data) {
  return digestOf(key, data, true);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differing bits are gathered instead of stopping at the first mismatch: 0x41 against 0x43
  // leaves 0x02, which no later byte can clear. Volatile keeps each step from being optimised into
  // an early exit.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  }
  return difference == 0;
}

void cleanse(std::span<unsigned char> bytes) { SecureZeroMemory(bytes.data(), bytes.size()); }

}  // namespace tolvex::common
