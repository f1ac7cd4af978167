#include "tolvex/store/store_receipt.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tolvex/common/crypto.h"
#include "tolvex/store/decimal_text.h"

namespace tolvex::store {
namespace {

constexpr std::size_t kSignatureBytes = 32;
// Limits what verifyReceipt will parse; exactly 65536 bytes are still accepted.
constexpr std::size_t kMaxReceiptBytes = 64U * 1024U;

std::optional<std::string> hmacHex(std::string_view key, std::string_view text) {
  const auto digest = common::hmacSha256(key, text);
  if (!digest) return std::nullopt;
  return common::hexText(*digest);
}

ReceiptCheck refused(std::string problem) { return ReceiptCheck{std::nullopt, std::move(problem)}; }

}  // namespace

std::string utcTimestamp(double unixTime) {
  // Rounds down, also before 1970: 1.9 gives second 1, and -0.5 gives second -1,
  // 1969-12-31T23:59:59Z, where a plain cast would give 0.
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
  using namespace std::chrono;
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            day{static_cast<unsigned>(number(8, 2))}};
  const auto seconds = sys_days{date}.time_since_epoch() + hours{number(11, 2)} + minutes{number(14, 2)} +
                       std::chrono::seconds{number(17, 2)};
  const auto count = duration_cast<std::chrono::seconds>(seconds).count();
  // The count carries 30 February over into March, 25:00 into the next day:
  // only a time that exists reads back the same.
  if (utcTimestamp(static_cast<double>(count)) != text) return std::nullopt;
  return static_cast<std::int64_t>(count);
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
  const auto signature = hmacHex(key, payloadText);
  if (!signature) return std::nullopt;
  const nlohmann::ordered_json receipt{{"payload", payloadText}, {"signature", *signature}};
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
  const auto expected = hmacHex(key, payloadText);
  if (!expected) return refused("the receipt's signature cannot be computed");
  if (signature.size() != kSignatureBytes * 2 || !common::constantTimeEquals(signature, *expected)) {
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
