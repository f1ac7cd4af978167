#pragma once

#include <optional>
#include <string>

#include "tolvex/store/store_catalog.h"

namespace tolvex::sandbox {

// What the receipt check needs to know of the sandbox store: the key its
// receipts are signed with, the catalog of what it sells (the same file as
// the SDK's storeCatalog setting) and the application its receipts name (the
// SDK's appId; none: any). Without a key and a catalog every check is
// answered 503.
struct ReceiptChecking {
  std::string receiptKey;
  std::optional<store::StoreCatalog> catalog;
  std::optional<std::string> application = std::nullopt;
};

// From --store-receipt-key, --store-catalog and --store-application;
// UsageError naming the problem when the catalog cannot be used.
ReceiptChecking receiptCheckingFrom(const std::string& receiptKey, const std::optional<std::string>& catalogPath,
                                    const std::optional<std::string>& application = std::nullopt);

}  // namespace tolvex::sandbox
