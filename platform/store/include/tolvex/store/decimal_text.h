#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex::store {

// A price as the catalog and the receipts write it: decimal digits, at most
// nine before the point and two after it ("1200", "0.99", "1200.00"). Two
// fraction digits at most, because the purchase flow reports every price
// with exactly two.
bool isPriceText(std::string_view text);

// The price in its shortest form ("1200.00" -> "1200", "0.90" -> "0.9"), so
// that two texts of the same amount compare equal; none for a text that is
// no price.
std::optional<std::string> canonicalPrice(std::string_view text);

// Both texts are prices of the same amount.
bool samePrice(std::string_view a, std::string_view b);

// An amount as a client may send one: decimal digits with any number of
// them after the point ("1200", "1200.00", "1200.000"), 64 characters at most.
bool isAmountText(std::string_view text);

// The amount is the price: the same number, however many zeros either ends
// with ("1200.000" is 1200).
bool sameAmount(std::string_view amount, std::string_view price);

// An ISO 4217 currency code: three capital letters.
bool isCurrencyCode(std::string_view text);

}  // namespace tolvex::store
