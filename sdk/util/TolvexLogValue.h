#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace tolvex {

// A value made only when its line is written: a costly text (a masked
// record) costs nothing while the log is off. deferred([&] { return ...; }).
template <typename Make>
struct Deferred {
  Make make;
};
template <typename Make>
Deferred<Make> deferred(Make make) {
  return Deferred<Make>{std::move(make)};
}

// One argument of a log format, kept as the text "%@" shows and, for
// integers, the number "%d" shows.
class LogValue {
 public:
  LogValue(const char* text) : text_(text ? text : "(null)") {}  // NOLINT(google-explicit-constructor)
  LogValue(std::string text) : text_(std::move(text)) {}         // NOLINT(google-explicit-constructor)
  LogValue(std::string_view text) : text_(text) {}               // NOLINT(google-explicit-constructor)
  LogValue(const std::optional<std::string>& text)               // NOLINT(google-explicit-constructor)
      : text_(text ? *text : std::string("(null)")) {}
  LogValue(bool flag) : text_(flag ? "1" : "0"), integer_(flag ? 1 : 0) {}  // NOLINT(google-explicit-constructor)
  template <std::integral Integer>
    requires(!std::same_as<Integer, bool> && !std::same_as<Integer, char>)
  LogValue(Integer number)  // NOLINT(google-explicit-constructor)
      : text_(std::to_string(number)), integer_(static_cast<std::int64_t>(number)) {}
  LogValue(double number);                       // NOLINT(google-explicit-constructor)
  LogValue(const nlohmann::json& json);          // NOLINT(google-explicit-constructor)
  LogValue(const nlohmann::ordered_json& json);  // NOLINT(google-explicit-constructor)
  template <typename Make>
  LogValue(const Deferred<Make>& value) : LogValue(value.make()) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] std::int64_t integer() const { return integer_; }
  // What "%f" shows: the number, or the integer for a value given as one.
  [[nodiscard]] double number() const { return number_ ? *number_ : static_cast<double>(integer_); }

 private:
  std::string text_;
  std::int64_t integer_ = 0;
  std::optional<double> number_;
};

// Applies a format with "%@", "%d", "%ld", "%lld", "%u", "%s", "%f", "%.Nf" and "%%" placeholders.
std::string formatLogMessage(std::string_view format, std::initializer_list<LogValue> values);

}  // namespace tolvex
