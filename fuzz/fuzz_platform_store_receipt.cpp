// Arbitrary bytes as a receipt the service is asked to check: the checker
// refuses with a reason or accepts a payload whose members are well formed,
// and a payload it accepts, signed again, is accepted the same.
#include "fuzz_platform.h"
#include "tolvex/store/decimal_text.h"
#include "tolvex/store/store_receipt.h"

using tolvex::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr const char* kKey = "fuzz-key";
  const tolvex::store::ReceiptCheck check = tolvex::store::verifyReceipt({data, size}, kKey);
  require(check.payload.has_value() == check.problem.empty(), "a payload or a reason");
  if (!check.payload) return 0;
  const auto& payload = *check.payload;
  require(!payload.transactionIdentifier.empty() && !payload.productIdentifier.empty(), "identifiers are present");
  require(tolvex::store::isPriceText(payload.price) && tolvex::store::isCurrencyCode(payload.currency),
          "the price is well formed");
  const auto again = tolvex::store::signReceipt(payload, kKey);
  require(again && tolvex::store::verifyReceipt(*again, kKey).payload.has_value(), "signed again, accepted again");
  return 0;
}
