#include "tolvex/store/store_receipt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cmath>
#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tolvex/store/decimal_text.h"

namespace tolvex::store {
namespace {

constexpr std::size_t kSignatureBytes = 32;
constexpr std::size_t kMaxReceiptBytes = 64U * 1024U;

std::string hmacHex(std::string_view key, std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest.data(), &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

ReceiptCheck refused(std::string problem) { return ReceiptCheck{std::nullopt, std::move(problem)}; }

}  // namespace

std::string utcTimestamp(double unixTime) {
  const auto seconds = static_cast<std::time_t>(std::floor(unixTime));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

std::optional<std::int64_t> parseUtcTimestamp(std::string_view text) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  const auto number = [&text](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  std::tm utc{};
  utc.tm_year = number(0, 4) - 1900;
  utc.tm_mon = number(5, 2) - 1;
  utc.tm_mday = number(8, 2);
  utc.tm_hour = number(11, 2);
  utc.tm_min = number(14, 2);
  utc.tm_sec = number(17, 2);
  const std::time_t seconds = timegm(&utc);
  // timegm carries 30 February over into March: only a date that exists reads back the same.
  if (utcTimestamp(static_cast<double>(seconds)) != text) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

std::optional<std::vector<std::uint8_t>> signReceipt(const ReceiptPayload& payload, std::string_view key) {
  if (key.empty()) return std::nullopt;
  const nlohmann::ordered_json members{{"transactionIdentifier", payload.transactionIdentifier},
                                       {"productIdentifier", payload.productIdentifier},
                                       {"price", payload.price},
                                       {"currency", payload.currency},
                                       {"purchaseDate", payload.purchaseDate},
                                       {"application", payload.application}};
  const std::string payloadText = members.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  const nlohmann::ordered_json receipt{{"payload", payloadText}, {"signature", hmacHex(key, payloadText)}};
  const std::string text = receipt.dump();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

ReceiptCheck verifyReceipt(std::span<const std::uint8_t> receipt, std::string_view key) {
  if (key.empty()) return refused("no receipt key is set");
  if (receipt.size() > kMaxReceiptBytes) return refused("the receipt is too large");
  const std::string_view text(reinterpret_cast<const char*>(receipt.data()), receipt.size());
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object() || document.size() != 2 || !document.contains("payload") ||
      !document.contains("signature") || !document["payload"].is_string() || !document["signature"].is_string()) {
    return refused("the receipt is not a signed payload");
  }
  const auto& payloadText = document["payload"].get_ref<const std::string&>();
  const auto& signature = document["signature"].get_ref<const std::string&>();
  const std::string expected = hmacHex(key, payloadText);
  if (signature.size() != kSignatureBytes * 2 || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return refused("the receipt's signature does not hold");
  }
  const auto members = nlohmann::json::parse(payloadText, nullptr, false);
  if (!members.is_object()) return refused("the receipt's payload is not a JSON object");
  ReceiptPayload payload;
  const auto take = [&members](const char* name, std::string& into, bool mayBeEmpty = false) {
    const auto found = members.find(name);
    if (found == members.end() || !found->is_string()) return false;
    into = found->get<std::string>();
    return mayBeEmpty || !into.empty();
  };
  if (!take("transactionIdentifier", payload.transactionIdentifier) ||
      !take("productIdentifier", payload.productIdentifier) || !take("price", payload.price) ||
      !take("currency", payload.currency) || !take("purchaseDate", payload.purchaseDate) ||
      !take("application", payload.application, true)) {
    return refused("the receipt's payload lacks a member");
  }
  if (!isPriceText(payload.price) || !isCurrencyCode(payload.currency)) {
    return refused("the receipt's price or currency is malformed");
  }
  return ReceiptCheck{std::move(payload), {}};
}

}  // namespace tolvex::store
