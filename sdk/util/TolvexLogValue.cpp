/*
 * Converts log arguments to text and fills them into a format's placeholders. The conversion
 * letter picks which form of an argument is shown, and arguments are taken strictly in order.
 * Surplus arguments are ignored, and missing ones show as "(null)" or 0.
 */
#include "util/TolvexLogValue.h"

#include <fmt/format.h>

namespace tolvex {
namespace {

// The indent of -1 keeps the JSON on one line, and invalid UTF-8 is replaced where the default
// handler would throw.
std::string jsonText(const auto& json) { return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

LogValue::LogValue(double number)
    : text_(fmt::format("{}", number)), integer_(static_cast<std::int64_t>(number)), number_(number) {}
LogValue::LogValue(const nlohmann::json& json) : text_(jsonText(json)) {}
LogValue::LogValue(const nlohmann::ordered_json& json) : text_(jsonText(json)) {}

std::string formatLogMessage(std::string_view format, std::initializer_list<LogValue> values) {
  std::string message;
  message.reserve(format.size() + 16 * values.size());
  const LogValue* next = values.begin();
  auto take = [&]() -> const LogValue* { return next == values.end() ? nullptr : next++; };
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      message += c;
      continue;
    }
    // Length modifiers of integer conversions carry no meaning here; a
    // precision (".2", or "." alone for none) applies to "%f".
    std::size_t j = i + 1;
    std::optional<int> precision;
    if (j < format.size() && format[j] == '.') {
      int digits = 0;
      // Reading stops once the value reaches 100, so it stays below 1000 and cannot overflow:
      // ".12345" reads as 123.
      for (++j; j < format.size() && format[j] >= '0' && format[j] <= '9' && digits < 100; ++j) {
        digits = digits * 10 + (format[j] - '0');
      }
      precision = digits;
    }
    while (j < format.size() && format[j] == 'l') ++j;
    const char conversion = j < format.size() ? format[j] : '\0';
    // Only "%f" takes a precision. "%.2d" is copied as written and uses up no argument.
    if (precision && conversion != 'f') {
      message.append(format.substr(i, j - i + (conversion ? 1 : 0)));
      i = conversion ? j : j - 1;
      continue;
    }
    switch (conversion) {
      case '%':
        message += '%';
        break;
      case '@':
      case 's': {
        const LogValue* value = take();
        message += value ? value->text() : std::string("(null)");
        break;
      }
      case 'f': {
        const LogValue* value = take();
        if (!value) {
          message += "(null)";
        } else if (precision) {
          // The inner braces take the precision: 3.14159 with ".2" gives "3.14".
          message += fmt::format("{:.{}f}", value->number(), *precision);
        } else {
          message += fmt::format("{:f}", value->number());
        }
        break;
      }
      case 'd':
      case 'i':
      case 'u': {
        const LogValue* value = take();
        // An argument given as text has the integer 0, so "12" passed as a string shows 0 here.
        message += std::to_string(value ? value->integer() : 0);
        break;
      }
      default:
        // Not a placeholder: keep the text as written.
        message.append(format.substr(i, j - i + (conversion ? 1 : 0)));
        break;
    }
    // Lands on the last character used, as the loop steps past it; at the end of the format that
    // is j - 1.
    i = conversion ? j : j - 1;
  }
  return message;
}

}  // namespace tolvex
