// Arbitrary bytes as the sandbox store's catalog file: the loader answers a
// catalog or a problem naming the file, never both and never a crash; every
// product it answers has an identifier of its own, a title, a price of at
// most two decimals and a currency code, and the catalog written back out
// reads the same.
#include <set>

#include <nlohmann/json.hpp>

#include "fuzz_options.h"
#include "fuzz_platform.h"
#include "tolvex/store/decimal_text.h"
#include "tolvex/store/store_catalog.h"

using tolvex::fuzzing::require;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tolvex::fuzzing::defaultMaxLen(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = tolvex::fuzzing::freshFile("catalog.json", data, size);
  const tolvex::store::CatalogLoad loaded = tolvex::store::loadStoreCatalog(path);
  require(loaded.catalog.has_value() == loaded.problem.empty(), "a catalog or a problem");
  if (!loaded.catalog) {
    require(loaded.problem.find(path.string()) != std::string::npos, "the problem names the file");
    return 0;
  }
  std::set<std::string> identifiers;
  nlohmann::json products = nlohmann::json::array();
  for (const auto& product : loaded.catalog->products) {
    require(!product.productIdentifier.empty() && identifiers.insert(product.productIdentifier).second,
            "identifiers are present and unique");
    require(!product.localizedTitle.empty(), "every product has a title");
    require(tolvex::store::isPriceText(product.price), "prices are decimal texts");
    require(product.priceValue() >= 0, "a price reads as a number");
    require(tolvex::store::isCurrencyCode(product.currencyCode), "currencies are ISO codes");
    require(loaded.catalog->find(product.productIdentifier) == &product, "each product is found by its identifier");
    products.push_back({{"identifier", product.productIdentifier},
                        {"price", product.price},
                        {"currency", product.currencyCode},
                        {"title", product.localizedTitle}});
  }
  const auto again = tolvex::store::parseStoreCatalog(nlohmann::json{{"products", products}}.dump(), "again");
  require(again.catalog && again.catalog->products.size() == loaded.catalog->products.size(),
          "the catalog written back reads the same");
  return 0;
}
