#pragma once

#include <optional>
#include <string>

#include "tolvex/store/store_catalog.h"

namespace tolvex::sandbox {

// What the receipt check needs to know of the sandbox store: the key its
// receipts are signed with and the catalog of what it sells, the same file
// as the SDK's storeCatalog setting. Without either every check is refused.
struct ReceiptChecking {
  std::string receiptKey;
  std::optional<store::StoreCatalog> catalog;
};

// From --store-receipt-key and --store-catalog; UsageError naming the
// problem when the catalog cannot be used.
ReceiptChecking receiptCheckingFrom(const std::string& receiptKey, const std::optional<std::string>& catalogPath);

}  // namespace tolvex::sandbox
