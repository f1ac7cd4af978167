/*
 * Reads the store's product list from a JSON file and finds products in it by identifier.
 * loadStoreCatalog checks the path and size and hands the text to parseStoreCatalog, which passes
 * each entry through readProduct. Reading is all or nothing: the first fault refuses the whole
 * catalog, with a message naming the file and, for a faulty entry, its position.
 */
#include "tolvex/store/store_catalog.h"

#include <fstream>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tolvex/store/decimal_text.h"

namespace tolvex::store {
namespace {

// A file of exactly 1048576 bytes is still accepted.
constexpr std::uintmax_t kMaxCatalogBytes = 1U << 20U;

CatalogLoad failure(std::string problem) { return CatalogLoad{std::nullopt, std::move(problem)}; }

// The entry as a product, or what is wrong with it.
std::optional<std::string> readProduct(const nlohmann::json& entry, platform::StoreProduct& product) {
  if (!entry.is_object()) return "is not an object";
  // Unknown members are refused, so a misspelt "curency" is named instead of turning up as a
  // missing currency.
  for (const auto& [key, value] : entry.items()) {
    if (key != "identifier" && key != "price" && key != "currency" && key != "title") {
      return fmt::format("has an unknown member \"{}\"", key);
    }
    if (!value.is_string()) return fmt::format("\"{}\" is not a text", key);
  }
  // A missing member reads as empty text and is caught below. The loop above has made sure that
  // those present are texts, as value() throws on another type.
  const auto text = [&entry](const char* key) { return entry.value(key, std::string()); };
  product.productIdentifier = text("identifier");
  product.price = text("price");
  product.currencyCode = text("currency");
  product.localizedTitle = text("title");
  if (product.productIdentifier.empty()) return "has no \"identifier\"";
  if (!isPriceText(product.price)) {
    return "has no \"price\" of decimal digits with at most two after the point, such as \"0.99\" or \"1200\"";
  }
  if (!isCurrencyCode(product.currencyCode)) return "has no \"currency\" of three capital letters, such as \"KRW\"";
  // The title is the one optional member; the sheet then shows the identifier.
  if (product.localizedTitle.empty()) product.localizedTitle = product.productIdentifier;
  return std::nullopt;
}

}  // namespace

// The pointer leads into products and holds only while that list is neither changed nor destroyed.
// Null means no such product.
const platform::StoreProduct* StoreCatalog::find(std::string_view identifier) const {
  for (const auto& product : products) {
    if (product.productIdentifier == identifier) return &product;
  }
  return nullptr;
}

// The origin is used only in messages.
CatalogLoad parseStoreCatalog(std::string_view text, const std::string& origin) {
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return failure(fmt::format("the store catalog {} is not JSON", origin));
  if (!document.is_object() || !document.contains("products") || !document["products"].is_array()) {
    return failure(fmt::format("the store catalog {} holds no \"products\" array", origin));
  }
  if (document.size() != 1) {
    return failure(fmt::format("the store catalog {} has members other than \"products\"", origin));
  }
  StoreCatalog catalog;
  std::set<std::string> identifiers;
  // Positions count from 0, so the second entry is reported as product 1.
  std::size_t index = 0;
  for (const auto& entry : document["products"]) {
    platform::StoreProduct product;
    if (const auto problem = readProduct(entry, product)) {
      return failure(fmt::format("the store catalog {}: product {} {}", origin, index, *problem));
    }
    // find returns the first match, so a repeated identifier would hide the later product.
    if (!identifiers.insert(product.productIdentifier).second) {
      return failure(fmt::format("the store catalog {}: product {} repeats the identifier \"{}\"", origin, index,
                                 product.productIdentifier));
    }
    catalog.products.push_back(std::move(product));
    ++index;
  }
  return CatalogLoad{std::move(catalog), {}};
}

CatalogLoad loadStoreCatalog(const std::filesystem::path& path) {
  const std::string origin = path.string();
  if (path.empty()) return failure("no store catalog is set (storeCatalog)");
  std::error_code error;
  // The size is asked for before reading, so an oversized file is not loaded; a missing file is
  // reported here too.
  const auto size = std::filesystem::file_size(path, error);
  if (error) return failure(fmt::format("the store catalog {} cannot be read: {}", origin, error.message()));
  if (size > kMaxCatalogBytes) return failure(fmt::format("the store catalog {} is larger than 1 MiB", origin));
  std::ifstream file(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that could not be opened has its fail bit set without the end-of-file bit.
  if (!file && !file.eof()) return failure(fmt::format("the store catalog {} cannot be read", origin));
  return parseStoreCatalog(text, origin);
}

}  // namespace tolvex::store
