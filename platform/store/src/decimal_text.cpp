#include "tolvex/store/decimal_text.h"

#include <algorithm>

namespace tolvex::store {
namespace {

constexpr std::size_t kMaxIntegerDigits = 9;
constexpr std::size_t kMaxFractionDigits = 2;
constexpr std::size_t kMaxAmountLength = 64;

// True for empty text, so callers test for emptiness themselves.
bool allDigits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, then a point and at least one digit when there is a point.
bool isDecimal(std::string_view text, std::size_t maxIntegerDigits, std::size_t maxFractionDigits) {
  const std::size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  if (integer.empty() || integer.size() > maxIntegerDigits || !allDigits(integer)) return false;
  if (point == std::string_view::npos) return true;
  const std::string_view fraction = text.substr(point + 1);
  return !fraction.empty() && fraction.size() <= maxFractionDigits && allDigits(fraction);
}

// The number without leading zeros before the point or trailing ones after it.
std::string shortestForm(std::string_view text) {
  const std::size_t point = text.find('.');
  std::string_view integer = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  while (integer.size() > 1 && integer.front() == '0') integer.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::string canonical(integer);
  if (!fraction.empty()) canonical.append(".").append(fraction);
  return canonical;
}

}  // namespace

bool isPriceText(std::string_view text) { return isDecimal(text, kMaxIntegerDigits, kMaxFractionDigits); }

std::optional<std::string> canonicalPrice(std::string_view text) {
  if (!isPriceText(text)) return std::nullopt;
  return shortestForm(text);
}

bool samePrice(std::string_view a, std::string_view b) {
  const auto left = canonicalPrice(a);
  // Without the test of left, two malformed texts would compare equal as two empty optionals.
  return left && left == canonicalPrice(b);
}

bool isAmountText(std::string_view text) {
  return text.size() <= kMaxAmountLength && isDecimal(text, kMaxAmountLength, kMaxAmountLength);
}

bool sameAmount(std::string_view amount, std::string_view price) {
  const auto canonical = canonicalPrice(price);
  return isAmountText(amount) && canonical && shortestForm(amount) == *canonical;
}

bool isCurrencyCode(std::string_view text) {
  return text.size() == 3 && std::ranges::all_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace tolvex::store
