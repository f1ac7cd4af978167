#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvex/platform/store.h"

namespace tolvex::store {

// The sandbox store's products, from a JSON file:
//   {"products": [{"identifier": "com.example.gems100", "price": "1200",
//                  "currency": "KRW", "title": "100 gems"}, ...]}
// The price is a decimal text (see isPriceText), the currency an ISO 4217
// code, the title optional (the identifier stands in for it). Identifiers are
// unique; any other member is a mistake.
struct StoreCatalog {
  std::vector<platform::StoreProduct> products;

  [[nodiscard]] const platform::StoreProduct* find(std::string_view identifier) const;
};

// The catalog, or what is wrong with it, naming the origin and the entry.
struct CatalogLoad {
  std::optional<StoreCatalog> catalog;
  std::string problem;
};

CatalogLoad parseStoreCatalog(std::string_view text, const std::string& origin);
// A file that is missing, unreadable or larger than 1 MiB is a problem too.
CatalogLoad loadStoreCatalog(const std::filesystem::path& path);

}  // namespace tolvex::store
