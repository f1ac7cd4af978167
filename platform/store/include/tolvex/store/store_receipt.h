#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::store {

// What a receipt of the sandbox store vouches for.
struct ReceiptPayload {
  std::string transactionIdentifier;
  std::string productIdentifier;
  std::string price;     // a price text (decimal_text.h), as the catalog wrote it
  std::string currency;  // ISO 4217
  std::string purchaseDate;  // UTC, "2026-03-02T09:30:00Z"
  std::string application;   // the application's id
};

// A receipt is the UTF-8 JSON text
//   {"payload": "<the payload as compact JSON text>",
//    "signature": "<HMAC-SHA256 of the payload text under the key, lower-case hex>"}
// so that a checker verifies the very bytes that were signed. None for an
// empty key: the store takes no payment it cannot vouch for.
std::optional<std::vector<std::uint8_t>> signReceipt(const ReceiptPayload& payload, std::string_view key);

struct ReceiptCheck {
  std::optional<ReceiptPayload> payload;
  std::string problem;  // why the receipt is refused
};

// The payload of a receipt whose signature holds under the key and whose
// members are all there and well formed; otherwise the reason it is refused.
ReceiptCheck verifyReceipt(std::span<const std::uint8_t> receipt, std::string_view key);

// "2026-03-02T09:30:00Z" for a Unix time.
std::string utcTimestamp(double unixTime);
// The Unix time of a text of that form; none for any other text, or for a
// date that does not exist (2026-02-30).
std::optional<std::int64_t> parseUtcTimestamp(std::string_view text);

}  // namespace tolvex::store
